#pragma once
// The system calls the services make on files, each wrapped once: a descriptor comes back
// owned, a failure comes back worded the one way this system words them ("open /p: no
// such file or directory"), and an interrupted call is retried here rather than by every
// caller.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/fd.h"
#include "core/result.h"

namespace kx::sys {

struct OpenOptions {
  int flags = O_RDONLY;  // O_CLOEXEC is always added
  mode_t mode = 0;       // for O_CREAT
  // For paths a user or a page named: opened without blocking, so a FIFO or a device put
  // where a file was expected cannot stall the open, then checked through the descriptor,
  // so what is checked is what gets used. A folder is refused as "<doing> /p: is a
  // directory", anything else but a regular file as "<doing> /p: not a regular file".
  bool regularFileOnly = false;
  std::string_view doing = "read";
};
// A failed open leaves errno as the open left it, for the caller whose words depend on it.
Result<Fd> open(const std::string& path, const OpenOptions& options = {});

// fstat of an open descriptor; `path` only names it in the error.
Result<struct stat> status(const Fd& fd, const std::string& path);

// Writes every byte, however many calls that takes. A plain descriptor, so standard error
// can be written too.
Result<void> writeAll(int fd, std::string_view bytes, const std::string& path);

// Flushes a file's bytes to the disk ("sync /p: ...").
Result<void> sync(const Fd& fd, const std::string& path);

// Flushes a folder's entries to the disk, which is what makes a rename within it survive a
// crash.
Result<void> fsyncDir(const std::string& folder);

// Moves a finished file onto its final name, replacing what is there ("rename a b: ...").
Result<void> renameInto(const std::string& from, const std::string& to);

}  // namespace kx::sys
