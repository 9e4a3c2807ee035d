#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/data_dir.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

std::string readLog(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct RotationCase {
  uintmax_t existingSize;
  bool rotated;
};

class LogRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(LogRotation, RotatesFromTwoMebibytes) {
  test::TempDir home;
  fs::path dir = home.path() / ".config/kadrilux";
  fs::create_directories(dir);
  {
    std::ofstream(dir / "kadrilux.log.1") << "older generation";
    std::ofstream log(dir / "kadrilux.log", std::ios::binary);
    log << std::string(GetParam().existingSize, 'x');
  }
  test::CapturedStderr err;
  ASSERT_TRUE(InitLogFile(dir.string(), "0.4.39"));
  log::attachFile(-1);
  err.finish();

  std::string current = readLog(dir / "kadrilux.log");
  std::string previous = readLog(dir / "kadrilux.log.1");
  if (GetParam().rotated) {
    EXPECT_EQ(previous.size(), GetParam().existingSize);
    EXPECT_LT(current.size(), 200u) << "a new file holds only the banner";
  } else {
    EXPECT_EQ(previous, "older generation");
    EXPECT_EQ(current.substr(0, GetParam().existingSize), std::string(GetParam().existingSize, 'x'));
  }
  EXPECT_NE(current.find("--- Kadrilux 0.4.39 starting (linux) at "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Boundary, LogRotation,
                         ::testing::Values(RotationCase{2097151, false}, RotationCase{2097152, true}));

TEST(LogFile, CreatesFolderAndPrivateFileWithBanner) {
  test::TempDir home;
  fs::path dir = home.path() / "a/b/kadrilux";
  test::CapturedStderr err;
  ASSERT_TRUE(InitLogFile(dir.string(), "dev"));
  log::line("[App] hello");
  log::attachFile(-1);
  std::string echoed = err.finish();

  struct stat st{};
  ASSERT_EQ(stat((dir / "kadrilux.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder holds the preferences";
  std::string text = readLog(dir / "kadrilux.log");
  // "YYYY/MM/DD HH:MM:SS --- Kadrilux dev starting (linux) at 2026-...T..:..:..(Z|±hh:mm) ---"
  ASSERT_GE(text.size(), 20u);
  EXPECT_EQ(text[4], '/');
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text.substr(20, 33), "--- Kadrilux dev starting (linux)");
  EXPECT_NE(text.find("[App] hello\n"), std::string::npos);
  EXPECT_EQ(echoed, text) << "standard error carries the same lines";
}

TEST(LogFile, ClosesAFolderLeftOpenByAnEarlierRun) {
  test::TempDir home;
  fs::path dir = home.path() / "kadrilux";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  test::CapturedStderr err;
  ASSERT_TRUE(InitLogFile(dir.string(), "dev"));
  log::attachFile(-1);
  err.finish();
  struct stat st{};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(LogFile, UnwritableFolderIsAnError) {
  test::TempDir home;
  std::ofstream(home.path() / "file") << "x";
  EXPECT_FALSE(InitLogFile((home.path() / "file/kadrilux").string(), "dev"));
}

TEST(DataDir, LivesUnderHome) {
  const char* saved = getenv("HOME");
  std::string old = saved ? saved : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DataDir(), "/home/someone/.config/kadrilux");
  setenv("HOME", old.c_str(), 1);
}

}  // namespace
}  // namespace kx
