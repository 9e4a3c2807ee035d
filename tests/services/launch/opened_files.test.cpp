#include "services/launch/opened_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/launch/service.h"
#include "support/temp_dir.h"

namespace kx::test {
namespace {

TEST(OpenedFiles, EachKindGoesToItsWorkspaceOnceAndTheRestIsNamed) {
  TempDir dir;
  auto make = [&](const std::string& name) {
    std::ofstream(dir.path() / name) << "x";
    return (dir.path() / name).string();
  };
  const std::string photo = make("Photo.JPEG"), second = make("b.png"), song = make("song.Flac"), clip = make("clip.mkv"),
                    notes = make("notes.txt"), noExtension = make("README"), gif = make("anim.gif");
  std::filesystem::create_directory(dir.path() / "folder.mp4");
  const std::string folder = (dir.path() / "folder.mp4").string(), missing = (dir.path() / "gone.wav").string();

  launch::OpenedFiles sorted =
      launch::sortOpenedFiles({notes, folder, photo, missing, song, second, clip, noExtension, gif});
  EXPECT_EQ(sorted.image, photo);
  EXPECT_EQ(sorted.audio, song);
  EXPECT_EQ(sorted.video, clip);
  EXPECT_EQ(sorted.ignored, (std::vector<std::string>{notes, folder, missing, second, noExtension, gif}));
  // Why each was not opened: all but the second image are no media file at all.
  EXPECT_EQ(sorted.notMedia, (std::vector<std::string>{notes, folder, missing, noExtension, gif}));
}

TEST(OpenedFiles, ArgumentsAreFilesMadeAbsoluteAndOptionsAreSkipped) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* what;
    std::vector<const char*> argv;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"none", {"kadrilux"}, {}},
      {"absolute and relative", {"kadrilux", "/m/a.png", "clips/../b.mp4"}, {"/m/a.png", cwd + "/b.mp4"}},
      {"the self-test's option and its value", {"kadrilux", "--package-smoke", "/tmp/m", "/m/a.png"}, {"/m/a.png"}},
      {"the self-test's joined option", {"kadrilux", "--package-smoke=/tmp/m", "/m/a.png"}, {"/m/a.png"}},
      {"other options", {"kadrilux", "-v", "--verbose", "/m/a.png"}, {"/m/a.png"}},
      {"after --, a name that looks like an option", {"kadrilux", "--", "-odd.png"}, {cwd + "/-odd.png"}},
      {"an empty argument", {"kadrilux", ""}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch::filesFromArgs(static_cast<int>(c.argv.size()), c.argv.data()), c.files) << c.what;
  }
}

TEST(LaunchService, OpensOnlyOnceAndOnlyWhatTheFileManagerAccepts) {
  TempDir dir;
  std::ofstream(dir.path() / "a.png") << "x";
  std::ofstream(dir.path() / "b.wav") << "x";
  const std::string image = (dir.path() / "a.png").string(), audio = (dir.path() / "b.wav").string();
  std::vector<std::string> allowed;
  LaunchService service({image, audio}, LaunchServiceDeps{
                                            .remember = [&](const std::string& path) -> Result<void> {
                                              if (path == audio) return fail("permission denied");
                                              return {};
                                            },
                                            .allowFile = [&](const std::string& path) { allowed.push_back(path); },
                                        });
  auto first = service.TakeOpenedFiles();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->image, image);
  EXPECT_EQ(first->audio, "");
  EXPECT_EQ(first->ignored, std::vector<std::string>{audio});
  EXPECT_EQ(allowed, std::vector<std::string>{image});

  auto again = service.TakeOpenedFiles();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->image, "");
  EXPECT_TRUE(again->ignored.empty());
}

}  // namespace
}  // namespace kx::test
