/*
 * Checks that the manager turns its data directory into a clean absolute path when it is made, or
 * fails if it can't, and that remembering and acquiring files succeed without changing the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "services/fileaccess/manager.h"
#include "support/temp_dir.h"

namespace kx::fileaccess {
namespace {

TEST(FileAccessManager, EmptyDataDirectoryIsRefused) {
  auto manager = Manager::New("");
  ASSERT_FALSE(manager);
  EXPECT_EQ(manager.error().message, "file access data directory is empty");
}

TEST(FileAccessManager, CannotResolveWithoutWorkingDirectory) {
  test::TempDir dir;
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // With the current folder deleted, a relative path has nothing to be resolved against. The old
  // current folder is restored and this one created again before a failed check can leave the
  // test.
  std::filesystem::remove(dir.path());
  auto manager = Manager::New("relative/data");
  std::filesystem::current_path(cwd);
  std::filesystem::create_directory(dir.path());
  ASSERT_FALSE(manager);
  EXPECT_TRUE(manager.error().message.starts_with("resolve file access data directory: ")) << manager.error().message;
}

TEST(FileAccessManager, KeepsACleanAbsolutePath) {
  // The single dot and the doubled slash drop out, kadrilux/.. cancels itself, and the trailing
  // slash goes.
  auto manager = Manager::New("/home/u/./.config//kadrilux/../kadrilux/");
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->dataDir(), "/home/u/.config/kadrilux");
}

TEST(FileAccessManager, EveryOperationSucceedsAndTouchesNothing) {
  test::TempDir dir;
  auto manager = Manager::New(dir.str());
  ASSERT_TRUE(manager);
  std::string missing = dir.str("new-output.mp4");
  EXPECT_TRUE(manager->RememberOutputFile(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
  // No paths, an empty one, a relative one, and a missing file beside a real folder: acquiring
  // accepts them alike.
  for (const auto& paths : std::vector<std::vector<std::string>>{{}, {""}, {"relative/x"}, {missing, dir.str()}}) {
    auto release = manager->Acquire(paths);
    ASSERT_TRUE(release);
    (*release)();
    (*release)();  // releasing twice is harmless
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace kx::fileaccess
