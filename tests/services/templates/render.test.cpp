// Whole renders through TemplateService on the real ffmpeg: what gets published, what the
// page hears, one render at a time, cancellation, and an occupied output name.

#include <fstream>

#include "core/files.h"
#include "services/provenance/args.h"
#include "services/provenance/receipt.h"
#include "services/preferences_fixture.h"
#include "services/templates/render_fixture.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;
using test::RenderFixture;

Json probe(const std::string& path) {
  std::string out;
  test::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height:format=duration:format_tags=kadrilux_provenance", "-of", "json",
                    path},
                   &out);
  return Json::parse(out, nullptr, false);
}

using TemplateRender = RenderFixture;

struct TemplateCase {
  std::string id;
  Json props;
  std::map<std::string, std::string> assets;
  size_t archivedInputs;  // drawn text is an input too, archived like the user's files
};

// Every template with every kind of input it takes, stills included.
std::vector<TemplateCase> everyTemplate() {
  return {
      {"TextOverlay", {{"text", "Hello\nworld"}, {"gradient", true}}, {{"imagePath", "a.png"}}, 2},
      {"AnimatedCaption", {{"caption", "one two three four"}, {"style", "subtitle"}},
       {{"videoPath", "clip.mp4"}, {"audioPath", "tone.wav"}}, 3},  // the word frames are one file
      {"KenBurnsSlideshow", {{"secondsPerImage", 1.2}, {"transitionType", "slide"}},
       {{"images.0", "a.png"}, {"images.1", "b.jpg"}, {"audioPath", "tone.wav"}}, 3},
      // The title and the spectrum's two maps and paint are drawn inputs too.
      {"WaveformVisualizer", {{"title", "Tone"}}, {{"audioPath", "tone.wav"}, {"coverImage", "b.jpg"}}, 6},
  };
}

TEST_F(TemplateRender, EveryTemplatePublishesAVideoWithItsRecord) {
  for (const auto& c : everyTemplate()) {
    SCOPED_TRACE(c.id);
    size_t progressBefore = events("template:progress").size();
    auto rendered = service->Render(request(c.id, c.props, c.assets, c.id + ".mp4"));
    ASSERT_TRUE(rendered) << rendered.error().message;
    EXPECT_EQ(*rendered, out(c.id + ".mp4"));

    Json info = probe(*rendered);
    ASSERT_FALSE(info.is_discarded());
    EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(info["streams"][0]["width"], 320);
    EXPECT_EQ(info["streams"][0]["height"], 568);
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 2.0, 0.1);
    EXPECT_EQ(info["format"]["tags"]["kadrilux_provenance"], std::string(provenance::kProvenanceTag).substr(20));

    auto record = provenance::parseReceipt(*readFile(provenance::recordFileOf(*rendered)), *rendered);
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(record->output_sha256, test::sha256sum(*rendered));
    EXPECT_EQ(record->sources.size(), c.archivedInputs);
    EXPECT_TRUE(fs::is_directory(provenance::sidecarOf(*rendered)));

    // Frame numbers climb to the plan's count; the last event says done.
    auto progress = events("template:progress");
    ASSERT_GT(progress.size(), progressBefore);
    int64_t previous = -1;
    for (size_t i = progressBefore; i < progress.size(); ++i) {
      const auto& p = progress[i].payload;
      EXPECT_EQ(p["stage"], "rendering");
      EXPECT_EQ(p["total"], 60);
      EXPECT_GE(p["rendered"].get<int64_t>(), previous);
      EXPECT_LE(p["progress"].get<double>(), 1.0);
      previous = p["rendered"].get<int64_t>();
    }
    EXPECT_EQ(progress.back().payload["progress"].get<double>(), 1.0);
    EXPECT_EQ(events("template:done").back().payload, (OrderedJson{{"output", *rendered}}));
    EXPECT_TRUE(allowList.IsAllowed(*rendered));
    EXPECT_EQ(leftovers(), std::set<std::string>{});
  }
  EXPECT_EQ(errorMessages(), std::vector<std::string>{});
}

// The inputs are read back from their archived copies beside the output, so the output
// folder's name is part of every input path: a '%' there must not turn a still into a
// pattern of numbered files.
TEST_F(TemplateRender, EveryTemplateRendersIntoAFolderWithPercentSigns) {
  for (const std::string folder : {"100%done", "take %d of 5%"}) {
    auto percent = makeService(ffmpeg, root.str(folder));
    ASSERT_TRUE(percent->startup());
    for (const auto& c : everyTemplate()) {
      SCOPED_TRACE(folder + ": " + c.id);
      auto rendered = percent->Render(request(c.id, c.props, c.assets, c.id + ".mp4"));
      ASSERT_TRUE(rendered) << rendered.error().message;
      EXPECT_EQ(*rendered, root.str(folder + "/" + c.id + ".mp4"));
      EXPECT_NEAR(std::stod(probe(*rendered)["format"]["duration"].get<std::string>()), 2.0, 0.1);
    }
  }
  EXPECT_EQ(errorMessages(), std::vector<std::string>{});
}

// A sound ffmpeg cannot read fails the render in ffmpeg's own words, without its banner,
// build configuration or input descriptions before them.
TEST_F(TemplateRender, AFailedRenderQuotesWhatWentWrong) {
  std::ofstream(root.str("noise.wav")) << "not a sound";
  auto failed = service->Render(request("WaveformVisualizer", Json::object(), {{"audioPath", root.str("noise.wav")}},
                                        "noise.mp4"));
  ASSERT_FALSE(failed);
  const std::string& message = failed.error().message;
  EXPECT_TRUE(message.starts_with("FFmpeg render failed: ")) << message;
  EXPECT_TRUE(message.ends_with("source-1.wav: Invalid data found when processing input")) << message;
  EXPECT_EQ(message.find("configuration:"), std::string::npos) << message;
  EXPECT_EQ(errorMessages(), std::vector<std::string>{message});
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

TEST_F(TemplateRender, OneRenderAtATimeAndCancelStopsFFmpeg) {
  // Long enough that ffmpeg is still busy when the test steps in.
  auto first = renderInBackground(
      request("WaveformVisualizer", {{"mode", "circle"}}, {{"audioPath", "tone.wav"}}, "long.mp4", 30 * 600));
  ASSERT_TRUE(awaitProgress(1));

  auto second = service->Render(request("TextOverlay", Json::object(), {}, "second.mp4"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "a template render is already in progress");
  EXPECT_EQ(errorMessages(), std::vector<std::string>{"a template render is already in progress"});
  EXPECT_FALSE(fs::exists(out("second.mp4")));

  // The first render carries on undisturbed until it is cancelled.
  size_t seen = events("template:progress").size();
  ASSERT_TRUE(awaitProgress(seen + 1));
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_TRUE(service->Cancel());
  auto cancelled = first.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "render cancelled");
  EXPECT_EQ(cancelled.error().code, ErrorCode::cancelled);
  EXPECT_EQ(errorMessages(),
            (std::vector<std::string>{"a template render is already in progress", "render cancelled"}));
  for (const char* suffix : {"", ".provenance", ".provenance.json"}) {
    EXPECT_FALSE(fs::exists(out("long.mp4") + suffix)) << suffix;
  }
  EXPECT_EQ(leftovers(), std::set<std::string>{});
  EXPECT_TRUE(events("template:done").empty());

  // The slot is free again, and cancelling an idle service does nothing to the next one.
  ASSERT_TRUE(service->Cancel());
  auto next = service->Render(request("TextOverlay", Json::object(), {}, "next.mp4"));
  EXPECT_TRUE(next) << next.error().message;
}

// Once the app is shutting down, a render that reaches the slot (a page call that was
// still on its way) stops there: no drawing, no staging, no ffmpeg.
TEST_F(TemplateRender, AfterShutdownNoRenderStarts) {
  service->shutdown();
  auto refused = service->Render(request("TextOverlay", Json::object(), {}, "late.mp4"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "render cancelled");
  EXPECT_TRUE(events("template:progress").empty());
  EXPECT_FALSE(fs::exists(out("late.mp4")));
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

TEST_F(TemplateRender, AnOccupiedOutputNameFailsBeforeFFmpegRuns) {
  std::ofstream(out("taken.mp4")) << "someone's video";
  auto refused = service->Render(request("TextOverlay", Json::object(), {}, "taken.mp4"));
  ASSERT_FALSE(refused);
  std::string message = "export destination already exists; choose a new filename: " + out("taken.mp4");
  EXPECT_EQ(refused.error().message, message);
  EXPECT_EQ(errorMessages(), std::vector<std::string>{message});
  EXPECT_TRUE(events("template:progress").empty());
  EXPECT_EQ(*readFile(out("taken.mp4")), "someone's video");
  EXPECT_EQ(leftovers(), std::set<std::string>{});

  // An empty file is a placeholder, and is replaced.
  std::ofstream(out("placeholder.mp4")).flush();
  auto replaced = service->Render(request("TextOverlay", Json::object(), {}, "placeholder.mp4"));
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_GT(fs::file_size(out("placeholder.mp4")), 0u);
}

TEST_F(TemplateRender, WithoutFFmpegNothingIsTried) {
  ffmpegFixture.settings.pathValue = root.str("empty-path");
  ffmpegFixture.settings.downloadDir = root.str("no-downloads");
  auto missing = ffmpegFixture.make();
  ASSERT_TRUE(missing->startup());
  test::FFmpegFixture::awaitDetection(*missing);
  for (auto& withFFmpeg : {missing, std::shared_ptr<FFmpegService>()}) {
    auto lonely = makeService(withFFmpeg);
    auto refused = lonely->Render(request("Nope", Json::object(), {}, "x.mp4"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "FFmpeg is not available");
    EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
  }
  EXPECT_EQ(errorMessages(), (std::vector<std::string>{"FFmpeg is not available", "FFmpeg is not available"}));
  missing->shutdown();
}

TEST_F(TemplateRender, OutputFolderIsAllowedAndMadeWhenRevealed) {
  std::ofstream(out("any.mp4")) << "x";  // the list answers only for files that exist
  EXPECT_TRUE(allowList.IsAllowed(out("any.mp4")));
  EXPECT_EQ(service->GetOutputDir().value_or("error"), out());

  // Nothing is made in the user's folders by a start alone.
  fs::remove_all(out());
  ASSERT_TRUE(makeService(ffmpeg)->startup());
  EXPECT_FALSE(fs::exists(out()));
  ASSERT_TRUE(service->OpenOutputDir());
  EXPECT_TRUE(fs::is_directory(out()));
  EXPECT_EQ(fs::status(out()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(opener->opened(), std::vector<std::string>{out()});
  opener->failWith("start xdg-open: no such file or directory");
  auto refused = service->OpenOutputDir();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "start xdg-open: no such file or directory");
}

// "Change..." in the render dialog: the folder chosen takes the next render and is
// remembered for the next run; what was rendered before stays where it is.
TEST_F(TemplateRender, AChosenOutputFolderTakesTheNextRenderAndIsRemembered) {
  test::PreferencesFixture prefsFixture;
  auto dialogs = std::make_shared<test::ScriptedDialogs>();
  // The fixture owns the preferences; the service only borrows them.
  auto choosing = [&] {
    return makeService(ffmpeg, "", dialogs,
                       std::shared_ptr<PreferencesService>(&prefsFixture.prefs(), [](PreferencesService*) {}));
  };
  auto first = choosing();
  auto before = first->Render(request("TextOverlay", {{"text", "before"}}, {}, "before.mp4", 10));
  ASSERT_TRUE(before) << before.error().message;

  dialogs->answer(std::nullopt);
  EXPECT_EQ(first->ChooseOutputDir().value_or("error"), out()) << "a cancelled chooser changes nothing";
  EXPECT_EQ(dialogs->lastRequest().defaultFolder, out());

  std::string chosen = root.str("My Videos");
  dialogs->answer(chosen);
  EXPECT_EQ(first->ChooseOutputDir().value_or("error"), chosen);
  EXPECT_EQ(prefsFixture.fileJson()["renderOutputDir"], chosen);

  prefsFixture.restart();
  ASSERT_TRUE(prefsFixture.prefs().startup());
  auto next = choosing();
  ASSERT_TRUE(next->startup());
  EXPECT_EQ(next->GetOutputDir().value_or("error"), chosen);
  auto after = next->Render(request("TextOverlay", {{"text", "after"}}, {}, "after.mp4", 10));
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(*after, chosen + "/after.mp4");
  EXPECT_TRUE(fs::exists(chosen + "/after.mp4.provenance.json"));
  EXPECT_TRUE(fs::exists(out("before.mp4"))) << "an earlier render was moved";
}

TEST_F(TemplateRender, PageCallsReachTheService) {
  MethodTable methods;
  service->bindMethods(methods);
  auto listed = methods.call("TemplateService", "ListTemplates", Json::array());
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)[2].dump(),
            R"j({"id":"KenBurnsSlideshow","label":"Slideshow (Ken Burns)","description":"Image slideshow with pan, zoom, and transitions."})j");
  Json call = Json::array({Json::object({{"templateId", "TextOverlay"},
                                         {"props", {{"text", "bridge"}}},
                                         {"outputName", "bridge.mp4"},
                                         {"width", 64},
                                         {"height", 64},
                                         {"durationInFrames", 10}})});
  auto rendered = methods.call("TemplateService", "Render", call);
  ASSERT_TRUE(rendered) << rendered.error().message;
  EXPECT_EQ(*rendered, out("bridge.mp4"));
  EXPECT_TRUE(methods.call("TemplateService", "Cancel", Json::array()));
}

}  // namespace
}  // namespace kx::templates
