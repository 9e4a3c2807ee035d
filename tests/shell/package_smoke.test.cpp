// The package self-test of the real program under the test display: the packaged build
// passes it and ends by itself; the build folder's program, which only finds the PATH's
// ffmpeg, fails it before encoding anything and ends all the same.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.h"
#include "core/process.h"
#include "program.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path kPackage = fs::path(KADRILUX_BINARY_DIR) / "test-package/kadrilux";

// The self-test's findings, or a test failure naming what went wrong.
Json runSelfTest(const std::string& program, std::vector<std::string> args, const TempDir& home) {
  std::FILE* err = std::tmpfile();
  pid_t pid = startProgram(Launch{.program = program, .args = std::move(args), .home = home.str(), .stderrFd = fileno(err)});
  int status = waitExit(pid, std::chrono::seconds(120));
  std::fclose(err);
  std::string marker = readAll(home.path() / "marker.json");
  EXPECT_EQ(status, 0) << readAll(home.path() / ".config/kadrilux/kadrilux.log");
  return Json::parse(marker.empty() ? "null" : marker);
}

TEST(PackageSmoke, PackagedBuildPassesAndEndsByItself) {
  auto packaged = runProcess(ProcessSpec{.argv = {"env", "BUILD=" KADRILUX_BINARY_DIR, "DIST=" + kPackage.string(),
                                                  (kSource / "scripts/package").string()},
                                         .mergeStderr = true});
  ASSERT_TRUE(packaged);
  ASSERT_TRUE(packaged->ok()) << packaged->out;

  TempDir home;
  auto marker = runSelfTest((kPackage / "kadrilux").string(), {"--package-smoke", home.str("marker.json")}, home);
  ASSERT_TRUE(marker.is_object()) << "no marker written";
  EXPECT_EQ(marker["ok"], true) << marker.dump(2);
  EXPECT_EQ(marker["ffmpeg_is_packaged"], true);
  EXPECT_EQ(marker["executable"], (kPackage / "kadrilux").string());
  EXPECT_EQ(marker["ffmpeg_path"], (kPackage / "ffmpeg").string());
  EXPECT_EQ(marker["encoder"], "libx264");
  EXPECT_EQ(marker["encoded_codec"], "h264");
  EXPECT_GT(marker.value("encoded_bytes", 0), 0);
}

TEST(PackageSmoke, BuildFolderProgramFailsOutsideThePackageWithoutEncoding) {
  TempDir home;
  auto marker = runSelfTest(KADRILUX_BINARY_DIR "/kadrilux", {"--package-smoke=" + home.str("marker.json")}, home);
  ASSERT_TRUE(marker.is_object()) << "no marker written";
  EXPECT_EQ(marker["ok"], false);
  EXPECT_EQ(marker["ffmpeg_is_packaged"], false);
  std::string ffmpeg = marker.value("ffmpeg_path", "");
  EXPECT_FALSE(ffmpeg.starts_with(KADRILUX_BINARY_DIR "/")) << ffmpeg;
  EXPECT_EQ(marker["error"], "ffmpeg resolved to " + ffmpeg + ", which is outside the package");
  EXPECT_FALSE(marker.contains("ffmpeg_version"));
  EXPECT_FALSE(marker.contains("encoded_bytes"));
  EXPECT_FALSE(marker.contains("encoded_codec"));
}

}  // namespace
}  // namespace kx::test
