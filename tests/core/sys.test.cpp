/*
 * Runs the system call wrappers against real files, folders, FIFOs and devices in a temporary
 * folder. The failure tests compare whole messages, so the operation word, the path and the reason
 * are all part of what callers may rely on. The success tests look at the descriptor's flags and
 * walk the sequence that puts a finished file in place: write, sync, rename, sync the folder.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/sys.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// What must never be opened as a file, nor hold the open: a FIFO that nobody writes (a
// blocking open would wait for a writer for ever), a folder, a device.
TEST(SysOpen, RegularFileOnlyRefusesWhatIsNotOneWithoutWaiting) {
  test::TempDir dir;
  std::string fifo = dir.str("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = dir.folder("folder");
  std::string missing = dir.str("gone");

  struct Case {
    std::string path;
    sys::OpenOptions options;
    std::string refusal;
  };
  // The first word of a refusal tells which step refused. When the open succeeds and the file type
  // is wrong, it is the caller's word, "read" unless set by doing. When the open itself fails, it
  // is "open" whatever doing says: a non-blocking write-only open of a FIFO without a reader fails
  // with ENXIO, so the second case never gets as far as "write".
  const std::vector<Case> cases = {
      {fifo, {.regularFileOnly = true}, "read " + fifo + ": not a regular file"},
      {fifo, {.flags = O_WRONLY, .regularFileOnly = true, .doing = "write"}, "open " + fifo + ": no such device or address"},
      {folder, {.regularFileOnly = true, .doing = "copy"}, "copy " + folder + ": is a directory"},
      {"/dev/null", {.regularFileOnly = true}, "read /dev/null: not a regular file"},
      {missing, {.regularFileOnly = true}, "open " + missing + ": no such file or directory"},
      {missing, {}, "open " + missing + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    auto opened = sys::open(c.path, c.options);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error().message, c.refusal);
  }
}

TEST(SysOpen, RegularFileOpensBlockingAndCloseOnExec) {
  test::TempDir dir;
  std::string path = dir.str("file");
  test::writeBytes(path, "bytes");
  auto opened = sys::open(path, {.regularFileOnly = true});
  ASSERT_TRUE(opened) << opened.error().message;
  // F_GETFL reads the status flags of the open file and F_GETFD those of the descriptor; they are
  // separate sets, so O_NONBLOCK and FD_CLOEXEC each need their own call.
  EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0) << "the check's O_NONBLOCK is taken off again";
  EXPECT_NE(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(sys::status(*opened, path)->st_size, 5);
}

// Every failure reads "<op> <path>: <reason>", the reason in lower case.
TEST(SysCalls, FailuresAreWordedLikeEveryOtherFileError) {
  test::TempDir dir;
  std::string file = dir.str("file");
  test::writeBytes(file, "x");
  std::string folder = dir.folder("full");
  test::writeBytes(folder + "/inside", "x");
  std::string missing = dir.str("gone");

  // Linux lets /dev/full be opened for writing and then fails each write with ENOSPC, which gives
  // a full disk without filling one. It is a device, so regularFileOnly has to stay off here.
  auto full = sys::open("/dev/full", {.flags = O_WRONLY});
  ASSERT_TRUE(full);
  // The default options open for reading, so the later write to this descriptor fails with EBADF.
  auto readOnly = sys::open(file);
  ASSERT_TRUE(readOnly);

  struct Case {
    const char* name;
    std::function<Result<void>()> call;
    std::string error;
  };
  // The lambdas capture by reference, so the opened descriptors and the paths must stay alive
  // until the loop below has run them.
  const std::vector<Case> cases = {
      {"write to a full device", [&] { return sys::writeAll(full->get(), "bytes", "/dev/full"); },
       "write /dev/full: no space left on device"},
      {"write to a read-only descriptor", [&] { return sys::writeAll(readOnly->get(), "bytes", file); },
       "write " + file + ": bad file descriptor"},
      {"sync a missing folder", [&] { return sys::fsyncDir(missing); }, "open " + missing + ": no such file or directory"},
      {"sync a file as a folder", [&] { return sys::fsyncDir(file); }, "open " + file + ": not a directory"},
      {"rename what is not there", [&] { return sys::renameInto(missing, file); },
       "rename " + missing + " " + file + ": no such file or directory"},
      {"rename onto a folder", [&] { return sys::renameInto(file, folder); },
       "rename " + file + " " + folder + ": is a directory"},
  };
  for (const auto& c : cases) {
    auto result = c.call();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.error) << c.name;
  }
}

TEST(SysCalls, WriteAllAndRenameIntoPlaceTheWholeFile) {
  test::TempDir dir;
  std::string part = dir.str("part");
  std::string bytes(3 << 20, 'k');
  {
    // O_EXCL makes the open fail if the part file already exists. The enclosing block ends the
    // descriptor's life before the rename.
    auto out = sys::open(part, {.flags = O_WRONLY | O_CREAT | O_EXCL, .mode = 0600});
    ASSERT_TRUE(out);
    ASSERT_TRUE(sys::writeAll(out->get(), bytes, part));
    // The content is synced before the rename; the other way round, a crash could leave the final
    // name on a file whose bytes never reached the disk.
    ASSERT_TRUE(sys::sync(*out, part));
  }
  ASSERT_TRUE(sys::renameInto(part, dir.str("final")));
  // The rename is a change to the folder, so the folder needs its own sync for the new name to
  // survive a crash.
  ASSERT_TRUE(sys::fsyncDir(dir.str()));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(test::readAll(dir.str("final")), bytes);
}

}  // namespace
}  // namespace kx
