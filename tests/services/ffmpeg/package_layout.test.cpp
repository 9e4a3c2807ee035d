#include <gtest/gtest.h>

#include <filesystem>

#include "core/process.h"
#include "core/sha256.h"
#include "services/ffmpeg/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The packaging script puts copies of the system's programs beside the program, and
// detection run from there takes them before the PATH.
TEST(PackageLayout, PackagedProgramFindsTheFFmpegBesideIt) {
  test::FFmpegFixture f;
  fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  test::FFmpegFixture::writeProgram(f.root.str("build/kadrilux"), "exit 0");
  std::string dist = f.root.str("dist/kadrilux");
  auto packaged = runProcess(ProcessSpec{
      .argv = {"env", "BUILD=" + f.root.str("build"), "DIST=" + dist, (source / "scripts/package").string()}});
  ASSERT_TRUE(packaged);
  ASSERT_TRUE(packaged->ok()) << packaged->err;

  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    SCOPED_TRACE(tool);
    std::string copy = dist + "/" + tool;
    EXPECT_FALSE(fs::is_symlink(copy));
    EXPECT_EQ(*sha256File(copy), *sha256File(fs::canonical(std::string("/usr/bin/") + tool).string()));
  }

  f.settings.programPath = dist + "/kadrilux";
  f.settings.pathValue.reset();  // the real PATH, which has /usr/bin/ffmpeg too
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);
  EXPECT_EQ(service->FFmpegPath(), dist + "/ffmpeg");
  EXPECT_EQ(service->FFprobePath(), dist + "/ffprobe");
  EXPECT_EQ(service->status().state, "ready");
}

}  // namespace
}  // namespace kx
