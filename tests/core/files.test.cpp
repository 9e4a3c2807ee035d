/*
 * Exercises the file helpers against real files in a throwaway folder: atomic replace, unique and
 * private folders, hashed copies, bounded reads and the cleaning of paths. Results come back as a
 * value or an error whose message is compared, in several tests through a table of cases. The
 * temporary folder tests steer the code through TMPDIR and XDG_RUNTIME_DIR, which belong to the
 * whole process, so the old values have to be put back. Awkward inputs such as pipes, links and a
 * huge file are made for real, since the helpers judge them by what the system reports.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stop_token>
#include <thread>

#include "core/files.h"
#include "core/sha256.h"
#include "support/file_io.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// lstat describes the entry itself, so a link shows its own mode, not its target's. The mask keeps
// the permission, set-id and sticky bits and drops the file type.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFileAtomic, ReplacesWholeWithExactModeAndNoLeftovers) {
  test::TempDir dir;
  std::string path = dir.str("prefs.json");
  test::writeBytes(path, "old content that is longer");
  // Shorter than the old content: written over it in place, the old end would show.
  ASSERT_TRUE(replaceFileAtomic(path, "new", 0600));
  EXPECT_EQ(readFile(path).value(), "new");
  EXPECT_EQ(modeOf(path), 0600);
  ASSERT_TRUE(replaceFileAtomic(path, "", 0644));
  EXPECT_EQ(readFile(path).value(), "");
  EXPECT_EQ(modeOf(path), 0644);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  auto missingFolder = replaceFileAtomic(dir.str("nope/x.json"), "x", 0644);
  ASSERT_FALSE(missingFolder);
  EXPECT_TRUE(missingFolder.error().message.ends_with(": no such file or directory")) << missingFolder.error().message;
  // A folder in the way: the rename fails and the temporary file goes away with it.
  fs::create_directory(dir.str("taken"));
  ASSERT_FALSE(replaceFileAtomic(dir.str("taken"), "x", 0644));
  // Two entries: prefs.json and the folder taken.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(CreateUniqueDir, FreshPrivateFolderWithDigitSuffix) {
  test::TempDir dir;
  std::string a = createUniqueDir(dir.str(), "kadrilux-genai-").value();
  std::string b = createUniqueDir(dir.str(), "kadrilux-genai-").value();
  EXPECT_NE(a, b);
  for (const auto& made : {a, b}) {
    std::string name = fs::path(made).filename().string();
    ASSERT_TRUE(name.starts_with("kadrilux-genai-"));
    // 15 is the length of the prefix kadrilux-genai-.
    std::string suffix = name.substr(15);
    EXPECT_FALSE(suffix.empty());
    EXPECT_EQ(suffix.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_EQ(modeOf(made), 0700);
  }
  // A missing parent is an error; it is not created on the way.
  EXPECT_FALSE(createUniqueDir(dir.str("missing"), "x-"));
}

// Points TMPDIR at a fresh folder and works out the name privateTempDir should pick in it,
// kadrilux- and the effective user id. saved_ stays without a value when TMPDIR was not set, so
// TearDown can tell unset from empty and restore either.
class PrivateTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", root_.str().c_str(), 1);
    expected_ = root_.str("kadrilux-" + std::to_string(::geteuid()));
  }
  void TearDown() override {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1); else ::unsetenv("TMPDIR");
  }
  test::TempDir root_;
  std::string expected_;
  std::optional<std::string> saved_;
};

TEST_F(PrivateTempDir, CreatedOnceAsPrivateFolder) {
  ASSERT_EQ(privateTempDir().value(), expected_);
  EXPECT_EQ(modeOf(expected_), 0700);
  // This file outlasts a second call only if the folder is reused, not emptied or made anew.
  test::writeBytes(expected_ + "/kept", "x");
  ASSERT_EQ(privateTempDir().value(), expected_);
  EXPECT_TRUE(fs::exists(expected_ + "/kept"));
  // Left open by an earlier run: closed again rather than used open.
  fs::permissions(expected_, fs::perms::all);
  ASSERT_TRUE(privateTempDir());
  EXPECT_EQ(modeOf(expected_), 0700);
}

// Someone else took the name first: the run goes on in a folder of its own, never through
// the taken one.
TEST_F(PrivateTempDir, TakenNameFallsBackToAFolderOfOurOwn) {
  struct Case {
    const char* taken;
    bool runtimeDir;
  };
  for (Case c : {Case{"link", true}, Case{"link", false}, Case{"file", true}, Case{"file", false},
                 Case{"foreign", true}, Case{"foreign", false}}) {
    SCOPED_TRACE(std::string(c.taken) + (c.runtimeDir ? " with a runtime folder" : " without"));
    // Skipping leaves the whole test, so the foreign cases stand last, once the link and file ones
    // have run.
    if (std::string(c.taken) == "foreign" && ::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    test::TempDir root, runtime;
    test::ScopedEnv tmp("TMPDIR", root.str());
    std::optional<test::ScopedEnv> xdg;
    // An empty value stands for having no runtime folder; set either way, the machine's own value
    // takes no part.
    if (c.runtimeDir) xdg.emplace("XDG_RUNTIME_DIR", runtime.str());
    else xdg.emplace("XDG_RUNTIME_DIR", "");
    std::string name = root.str("kadrilux-" + std::to_string(::geteuid()));
    fs::create_directory(root.str("elsewhere"));
    if (std::string(c.taken) == "link") fs::create_directory_symlink(root.str("elsewhere"), name);
    if (std::string(c.taken) == "file") test::writeBytes(name, "");
    if (std::string(c.taken) == "foreign") {
      fs::create_directory(name);
      ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    }

    auto chosen = privateTempDir();
    ASSERT_TRUE(chosen) << chosen.error().message;
    // With a runtime folder the choice is a fixed name in it; without one it is the taken name
    // plus a dash and a further part, so it starts with kadrilux-1000- for user 1000.
    if (c.runtimeDir) EXPECT_EQ(*chosen, runtime.str("kadrilux"));
    else EXPECT_TRUE(chosen->starts_with(name + "-")) << *chosen;
    EXPECT_EQ(modeOf(*chosen), 0700);
    struct stat st {};
    // lstat does not follow a link, so a link in the chosen place would fail the folder check.
    ASSERT_EQ(::lstat(chosen->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(fs::is_empty(root.str("elsewhere")));
    // The same folder for the rest of the run.
    EXPECT_EQ(privateTempDir().value(), *chosen);
  }
}

TEST(TempRoot, EmptyTmpdirMeansTmp) {
  std::optional<std::string> saved;
  // The value is copied before setenv, which may overwrite or release the string getenv points to.
  if (const char* old = std::getenv("TMPDIR")) saved = old;
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(tempRoot(), "/tmp");
  ::setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(tempRoot(), "/var/tmp");
  if (saved) ::setenv("TMPDIR", saved->c_str(), 1); else ::unsetenv("TMPDIR");
}

TEST(CopyAndHash, DigestDescribesTheCopyAcrossSizes) {
  test::TempDir dir;
  std::mt19937 random(7);
  // Empty, a single byte, exactly 1 MiB, and 3 MiB plus 17 bytes, so that the last piece is an odd
  // remainder.
  for (size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{3} << 20) + 17}) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    test::writeBytes(dir.str("in"), bytes);
    test::writeBytes(dir.str("out"), std::string(size + 100, 'z'));  // truncated, not overlaid
    auto digest = copyAndHash(dir.str("in"), dir.str("out"), 0640);
    ASSERT_TRUE(digest) << digest.error().message;
    EXPECT_EQ(*digest, sha256Hex(bytes)) << size;
    EXPECT_EQ(readFile(dir.str("out")).value(), bytes);
  }
}

TEST(CopyAndHash, DigestStillDescribesTheCopyWhileTheSourceIsRewritten) {
  test::TempDir dir;
  const size_t size = size_t{48} << 20;
  test::writeBytes(dir.str("in"), std::string(size, 'a'));
  std::atomic<bool> copying{true};
  std::thread writer([&] {
    int fd = ::open(dir.str("in").c_str(), O_WRONLY);
    std::mt19937 random(11);
    std::string block(4096, 'b');
    while (copying) {
      block[0] = static_cast<char>(random());
      // The offset stays below size - 4096, so a block never reaches past the end and the file
      // keeps its length.
      ssize_t written = ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(random() % (size - 4096)));
      (void)written;
    }
    ::close(fd);
  });
  auto digest = copyAndHash(dir.str("in"), dir.str("out"));
  // Cleared before the join: the writer loops until it sees this.
  copying = false;
  writer.join();
  ASSERT_TRUE(digest);
  // Holds only when the bytes hashed are the very bytes written; hashing the changing source in a
  // pass of its own could give another digest.
  EXPECT_EQ(*digest, sha256File(dir.str("out")).value());
  EXPECT_NE(readFile(dir.str("out"), size).value(), std::string(size, 'a')) << "the writer never raced the copy";
}

TEST(CopyAndHash, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  test::writeBytes(dir.str("real"), "x");
  fs::create_symlink(dir.str("real"), dir.str("link"));
  ASSERT_EQ(::mkfifo(dir.str("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.str("folder"));
  struct Case {
    std::string source, message;
  } cases[] = {
      {dir.str("missing"), "open " + dir.str("missing") + ": no such file or directory"},
      {dir.str("link"), "open " + dir.str("link") + ": too many levels of symbolic links"},
      {dir.str("fifo"), "copy " + dir.str("fifo") + ": not a regular file"},
      {dir.str("folder"), "copy " + dir.str("folder") + ": is a directory"},
  };
  for (const auto& c : cases) {
    // A link is refused, not followed, and the pipe is turned down without waiting for a writer.
    auto digest = copyAndHash(c.source, dir.str("out"));
    ASSERT_FALSE(digest) << c.source;
    EXPECT_EQ(digest.error().message, c.message);
  }
  EXPECT_FALSE(fs::exists(dir.str("out")));
}

TEST(CopyAndHash, StopsBetweenBuffersWhenAskedTo) {
  test::TempDir dir;
  test::writeBytes(dir.str("in"), std::string(size_t{8} << 20, 'a'));
  std::stop_source stop;
  stop.request_stop();
  auto digest = copyAndHash(dir.str("in"), dir.str("out"), 0644, stop.get_token());
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().message, "copy cancelled");
  // The stop came before the call, yet the target exists and is shorter than the source: file_size
  // would throw if it were missing.
  EXPECT_LT(fs::file_size(dir.str("out")), size_t{8} << 20);
}

// Whatever sits where a small file was expected, the read answers at once: a pipe nobody
// writes, a device without end and a folder are refused by what the descriptor is, a file
// over the limit by its size.
TEST(ReadFile, RefusesAnythingButASmallRegularFileWithoutBlocking) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.str("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.str("zeros"));
  fs::create_directory(dir.str("folder"));
  std::ofstream(dir.str("huge")).close();
  fs::resize_file(dir.str("huge"), size_t{1} << 40);  // sparse: costs no disk
  test::writeBytes(dir.str("small"), "eleven byte");
  struct Case {
    std::string path;
    size_t limit;
    std::string message;
  } cases[] = {
      {dir.str("fifo"), 100, "read " + dir.str("fifo") + ": not a regular file"},
      {dir.str("zeros"), 100, "read " + dir.str("zeros") + ": not a regular file"},
      {"/dev/zero", 100, "read /dev/zero: not a regular file"},
      {dir.str("folder"), 100, "read " + dir.str("folder") + ": is a directory"},
      {dir.str("huge"), 100, "read " + dir.str("huge") + ": file is larger than the limit of 100 bytes"},
      {dir.str("small"), 10, "read " + dir.str("small") + ": file is larger than the limit of 10 bytes"},
      {dir.str("missing"), 100, "open " + dir.str("missing") + ": no such file or directory"},
  };
  // Unlike the copy, the read follows a link: zeros is refused for the device it leads to.
  for (const auto& c : cases) {
    auto bytes = readFile(c.path, c.limit);
    ASSERT_FALSE(bytes) << c.path;
    EXPECT_EQ(bytes.error().message, c.message);
  }
  // The limit itself is allowed: 11 bytes pass at 11 and fail at 10.
  EXPECT_EQ(readFile(dir.str("small"), 11).value(), "eleven byte");
}

TEST(CheckOutputPath, TakesOnlyAbsolutePathsWithTheKindsExtension) {
  struct Case {
    std::string path, result;
  } cases[] = {
      {"/v/out.mp4", "/v/out.mp4"},
      {"/v/./a/../OUT.MP4", "/v/OUT.MP4"},
      {"out.mp4", "the output path must be absolute: \"out.mp4\""},
      {"9:16", "the output path must be absolute: \"9:16\""},
      {"", "the output path must be absolute: \"\""},
      {"/v/out.mov", "a video export must end in .mp4: \"/v/out.mov\""},
      {"/v/.mp4", "a video export must end in .mp4: \"/v/.mp4\""},
      {"/v/mp4", "a video export must end in .mp4: \"/v/mp4\""},
  };
  for (const auto& c : cases) {
    // An accepted path comes back cleaned and a refused one as its error, so one column holds
    // both. The extension is matched without regard to case, and /v/.mp4 is refused for being an
    // extension with no name.
    auto checked = checkOutputPath(c.path, ".mp4", "video export");
    EXPECT_EQ(checked ? *checked : checked.error().message, c.result) << c.path;
  }
}

TEST(AbsoluteClean, CleansLexically) {
  auto cwd = fs::current_path().string();
  EXPECT_EQ(absoluteClean("/a//b/./c/../d/"), "/a/b/d");
  // The .. cancels x in the text alone, whether or not x exists, and a relative path starts from
  // the working folder.
  EXPECT_EQ(absoluteClean("x/../y"), cwd + "/y");
  EXPECT_EQ(absoluteClean("/"), "/");
}

}  // namespace
}  // namespace kx
