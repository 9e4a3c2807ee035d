// Each template's compiled command run through the real ffmpeg at a small size: the graph
// must be one ffmpeg accepts, and the result must have the planned size and length.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "app/fonts.h"
#include "services/templates/compile.h"
#include "support/temp_dir.h"

// Compiles render plans into ffmpeg arguments, runs them as child processes and checks the
// resulting video by what ffprobe prints about it. The fixture generates its input media once for
// the whole suite, while outputs and logs go to a folder that is new for each test. A plan flows
// from plan() through compile() to run(), and errors along the way come back as text in place of
// the probe result. A second test runs no ffmpeg: it checks how long the drawn pictures stay on
// disk.
extern char** environ;

namespace kx::templates {
namespace {

namespace fs = std::filesystem;

// Runs a program (found on PATH) with stdout and stderr in a file; true on exit status 0.
bool run(const std::vector<std::string>& argv, const std::string& outputFile, std::string* output = nullptr) {
  // The pointers borrow from argv's strings, which must stay alive until the spawn; the list has
  // to end in a null pointer.
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Order matters: descriptor 1 is opened first and then copied to 2, so both streams share one
  // file offset and neither overwrites the other.
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // ffmpeg reads keyboard commands from stdin, so it gets an empty one instead of the test
  // runner's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. Without a child there is nothing to wait for,
  // and output stays untouched.
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // Read after the wait, when the child has finished writing, and also on a failing exit so that
  // the caller can show the log.
  if (output) {
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FFmpegGraphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new test::TempDir();
    // The output path must come last in args, since the failure message names the file by
    // args.back().
    auto make = [](std::vector<std::string> args) {
      args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-y"});
      ASSERT_TRUE(run(args, media->str("make.log"))) << args.back();
    };
    // One landscape and one portrait picture, neither in the plan's 320x568 shape.
    make({"-f", "lavfi", "-i", "testsrc=s=400x300", "-frames:v", "1", media->str("a.png")});
    make({"-f", "lavfi", "-i", "testsrc2=s=200x360", "-frames:v", "1", media->str("b.jpg")});
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", media->str("tone.wav")});
    make({"-f", "lavfi", "-i", "testsrc=s=320x240:r=30:d=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264",
          "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", media->str("clip.mp4")});
  }
  static void TearDownTestSuite() { delete media; }

  // Frames, fps and seconds must agree: 60 / 30 = 2. The output is named after the template, so
  // cases of one template share a path and each must be probed before the next render.
  RenderPlan plan(std::string id, Json props, std::map<std::string, std::string> assets) {
    RenderPlan p;
    p.templateId = std::move(id);
    p.width = 320, p.height = 568, p.fps = 30, p.frames = 60, p.seconds = 2;
    p.quality = "fast";
    p.outputPath = out.str(p.templateId + ".mp4");
    for (auto& [key, name] : assets) p.assets[key] = media->str(name);
    p.props = std::move(props);
    return p;
  }

  // Renders and answers ffprobe's "width,height,duration" of the video stream.
  std::string render(const RenderPlan& p) {
    FontFiles fonts = assets::programFonts().value();
    // The command owns the folder of drawn pictures, so it has to stay in scope until ffmpeg has
    // finished reading them.
    auto command = compile(p, {fonts, {"-c:v", "libx264", "-crf", "28", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}});
    if (!command) return "compile: " + command.error().message;
    Args argv{"ffmpeg", "-hide_banner"};
    argv.insert(argv.end(), command->args.begin(), command->args.end());
    std::string log;
    if (!run(argv, out.str("render.log"), &log)) return "ffmpeg failed:\n" + log;
    std::string probe;
    // Prints two lines, the stream's and then the container's, such as "h264,320,568" and
    // "2.000000".
    run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
         "-show_entries", "format=duration", "-of", "csv=p=0:s=,", p.outputPath},
        out.str("probe.log"), &probe);
    return probe;
  }

  // Shared by the suite's tests, which only read from it after setup.
  static test::TempDir* media;
  test::TempDir out;
};
test::TempDir* FFmpegGraphs::media = nullptr;

TEST_F(FFmpegGraphs, EveryTemplateRendersAtThePlannedSizeAndLength) {
  struct Case {
    std::string id;
    Json props;
    std::map<std::string, std::string> assets;
  };
  // The plan sets the length, not the inputs: one-second audio and two images of 1.2 s must still
  // give two seconds.
  for (const auto& c : std::vector<Case>{
           {"TextOverlay", {{"text", "Hello\nworld"}, {"gradient", true}}, {}},
           {"TextOverlay", {{"textAlign", "left"}}, {{"imagePath", "a.png"}}},
           {"AnimatedCaption", {{"caption", "one two three four"}, {"style", "subtitle"}}, {}},
           {"AnimatedCaption", {{"caption", "one two"}}, {{"videoPath", "clip.mp4"}, {"audioPath", "tone.wav"}}},
           {"KenBurnsSlideshow", {{"secondsPerImage", 1.2}, {"transitionType", "slide"}},
            {{"images.0", "a.png"}, {"images.1", "b.jpg"}, {"audioPath", "tone.wav"}}},
           {"WaveformVisualizer", {{"title", "Tone"}}, {{"audioPath", "tone.wav"}, {"coverImage", "b.jpg"}}},
           {"WaveformVisualizer", {{"mode", "circle"}}, {{"audioPath", "tone.wav"}}},
       }) {
    std::string probe = render(plan(c.id, c.props, c.assets));
    // The duration line is the container's, within a frame of two seconds.
    EXPECT_TRUE(probe.starts_with("h264,320,568\n")) << c.id << " " << c.props << "\n" << probe;
    // Takes what follows the first line feed; an empty rest counts as 0 and fails the check below,
    // where stod would throw.
    double duration = std::stod(probe.substr(probe.find('\n') + 1).empty() ? "0" : probe.substr(probe.find('\n') + 1));
    EXPECT_NEAR(duration, 2.0, 0.1) << c.id << " " << c.props;
  }
}

TEST_F(FFmpegGraphs, DrawnImagesLiveAsLongAsTheCommand) {
  // Declared outside the block so the path can still be checked once the command is destroyed.
  std::string folder;
  {
    FontFiles fonts = assets::programFonts().value();
    auto command = compile(plan("AnimatedCaption", {{"caption", "a b c"}}, {}), {fonts, {}});
    ASSERT_TRUE(command && command->images);
    folder = command->images->path();
    EXPECT_NE(std::find(command->args.begin(), command->args.end(), folder + "/captions.pngs"), command->args.end());
    EXPECT_TRUE(fs::exists(folder + "/captions.pngs"));
    auto slideshow = compile(plan("KenBurnsSlideshow", Json::object(), {{"images.0", "a.png"}}), {fonts, {}});
    ASSERT_TRUE(slideshow);
    EXPECT_FALSE(slideshow->images);  // nothing drawn, nothing to clean
  }
  // Leaving the block destroyed the command, and its folder must have gone with it.
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace kx::templates
