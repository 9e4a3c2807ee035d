/*
 * Checks where FFmpeg is looked for: the folders derived from the program's own path, and the
 * search through a PATH value. The search tests use real files in a temporary folder, because the
 * result depends on execute bits, links and the current folder.
 */
#include <gtest/gtest.h>

#include "services/ffmpeg/fixture.h"
#include "services/ffmpeg/locate.h"

namespace kx::ffmpeg {
namespace {

TEST(PackagedFolders, ProgramFolderLastAfterABundlesResources) {
  // Resources/bin is added only for the full X.app/Contents/MacOS shape; without the .app ending
  // or the Contents folder, just the program's own folder is left.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"/opt/kadrilux/kadrilux", {"/opt/kadrilux"}},
      {"/Apps/Kadrilux.app/Contents/MacOS/kadrilux",
       {"/Apps/Kadrilux.app/Contents/Resources/bin", "/Apps/Kadrilux.app/Contents/MacOS"}},
      {"/Apps/Kadrilux/Contents/MacOS/kadrilux", {"/Apps/Kadrilux/Contents/MacOS"}},
      {"/Apps/Kadrilux.app/Other/MacOS/kadrilux", {"/Apps/Kadrilux.app/Other/MacOS"}},
      {"", {}},
  };
  for (const auto& [program, folders] : cases) EXPECT_EQ(packagedFolders(program), folders) << program;
}

TEST(LookPath, TakesTheFirstAcceptableAbsoluteFolder) {
  test::TempDir dir;
  test::FFmpegFixture::writeFile(dir.str("a/ffmpeg"), "x", 0644);  // no execute bit
  test::FFmpegFixture::writeProgram(dir.str("b/ffmpeg"), "exit 0");
  test::FFmpegFixture::writeProgram(dir.str("c/ffmpeg"), "exit 0");
  std::filesystem::create_symlink(dir.str("c/ffmpeg"), dir.str("link"));
  EXPECT_EQ(lookPath("ffmpeg", dir.str("a") + ":" + dir.str("b") + ":" + dir.str("c")), dir.str("b/ffmpeg"));
  // The missing folder and the empty entry between the two colons are passed over, and the search
  // goes on to c.
  EXPECT_EQ(lookPath("ffmpeg", dir.str("missing") + "::" + dir.str("c")), dir.str("c/ffmpeg"));
  EXPECT_TRUE(isAcceptable(dir.str("link")));  // links are followed
  EXPECT_FALSE(isAcceptable(dir.str("a")));     // a folder
  EXPECT_EQ(lookPath("ffmpeg", ""), "");
}

// "." on the PATH would let whatever folder the app was started in choose the program.
TEST(LookPath, RelativeFoldersAreNotSearched) {
  test::TempDir dir;
  test::FFmpegFixture::writeProgram(dir.str("ffmpeg"), "exit 0");
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::string found = lookPath("ffmpeg", ".:") ;
  // The current folder belongs to the whole process, so it is put back before the check and before
  // the temporary folder goes away.
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace kx::ffmpeg
