// Job files become the page's own method calls: kinds, relative paths, default outputs.

#include <gtest/gtest.h>

#include "render/job_file.h"

namespace kx::render {
namespace {

TEST(RenderJobFile, TemplateJobIsTheRenderCallWithAssetsFromTheJobsFolder) {
  Json job = {{"kind", "template"},
              {"request",
               {{"templateId", "TextOverlay"},
                {"assets", {{"imagePath", "media/a.png"}, {"images.0", "/abs/b.png"}}},
                {"outputName", "x.mp4"}}}};
  // The second argument is the job file's own path, whose folder anchors relative paths; the third
  // is the output folder.
  auto call = jobCallFromJson(job, "/jobs/week1/x.json", "/out");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->service, "TemplateService");
  EXPECT_EQ(call->method, "Render");
  ASSERT_EQ(call->args.size(), 1u);
  // The relative path is joined to /jobs/week1, the folder of x.json, while the absolute one below
  // stays as it was. Keys with a dot, such as images.0, are treated the same way.
  EXPECT_EQ(call->args[0]["assets"]["imagePath"], "/jobs/week1/media/a.png");
  EXPECT_EQ(call->args[0]["assets"]["images.0"], "/abs/b.png");
  EXPECT_EQ(call->args[0]["outputName"], "x.mp4");
  // The kind has done its work in choosing the service and method, and must not travel on into the
  // request.
  EXPECT_FALSE(call->args[0].contains("kind"));
}

TEST(RenderJobFile, ExportsTakeTheirFieldsAndLandInTheOutputFolderByJobName) {
  // The sound's path climbs out of the job folder: /jobs/../s/a.wav must come out shortened to
  // /s/a.wav.
  Json image = {{"kind", "image-audio"}, {"imagePath", "a.png"}, {"audioPath", "../s/a.wav"}, {"volume", 0.5}};
  auto call = jobCallFromJson(image, "/jobs/cover.json", "/out");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->service, "VideoService");
  EXPECT_EQ(call->method, "MakeVideoFromImage");
  // Compares the whole object, so a stray field such as the kind would fail too. With no
  // outputPath in the job, cover.json gives cover.mp4 in /out.
  EXPECT_EQ(call->args[0], (Json{{"imagePath", "/jobs/a.png"},
                                 {"audioPath", "/s/a.wav"},
                                 {"volume", 0.5},
                                 {"outputPath", "/out/cover.mp4"}}));

  // This job names its own outputPath, which is resolved against the job's folder like an input.
  Json replace = {{"kind", "replace-audio"}, {"videoPath", "v.mp4"}, {"audioPath", "a.wav"}, {"outputPath", "done/v.mp4"}};
  call = jobCallFromJson(replace, "/jobs/v.json", "/out");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->method, "ReplaceVideoAudio");
  EXPECT_EQ(call->args[0]["videoPath"], "/jobs/v.mp4");
  EXPECT_EQ(call->args[0]["outputPath"], "/jobs/done/v.mp4");  // given: --out does not move it
}

TEST(RenderJobFile, RefusesWhatIsNotAJob) {
  struct Case {
    Json job;
    std::string message;
  };
  // Messages are compared in full. The rows go from the job as a whole, through its kind, to
  // single fields of the wrong type, and each error names the field at fault where there is one.
  for (const auto& c : std::vector<Case>{
           {Json::array(), "a job is a JSON object"},
           {{{"request", Json::object()}}, "a job needs a \"kind\": template, image-audio or replace-audio"},
           {{{"kind", "sculpture"}}, "unknown kind \"sculpture\": template, image-audio or replace-audio"},
           {{{"kind", "template"}}, "a template job needs a \"request\" object"},
           {{{"kind", "template"}, {"request", {{"assets", {{"imagePath", 3}}}}}}, "asset \"imagePath\" must be a path"},
           {{{"kind", "image-audio"}, {"imagePath", 3}}, "\"imagePath\" must be a string"},
           {{{"kind", "replace-audio"}, {"outputPath", false}}, "\"outputPath\" must be a string"},
       }) {
    auto call = jobCallFromJson(c.job, "/jobs/j.json", "");
    ASSERT_FALSE(call) << c.job.dump();
    EXPECT_EQ(call.error().message, c.message);
  }
}

}  // namespace
}  // namespace kx::render
