#include "core/sys.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/sys_error.h"
#include "core/text.h"

namespace kx::sys {

Result<Fd> open(const std::string& path, const OpenOptions& options) {
  int flags = options.flags | O_CLOEXEC | (options.regularFileOnly ? O_NONBLOCK | O_NOCTTY : 0);
  Fd fd;
  do {
    fd = Fd(::open(path.c_str(), flags, options.mode));
  } while (!fd.open() && errno == EINTR);
  if (!fd.open()) {
    int err = errno;
    Error failed = fileError("open", path, err);
    errno = err;
    return std::unexpected(std::move(failed));
  }
  if (!options.regularFileOnly) return fd;
  struct stat st = TRY(status(fd, path));
  if (S_ISDIR(st.st_mode)) return std::unexpected(fileError(options.doing, path, EISDIR));
  if (!S_ISREG(st.st_mode)) return failf("{} {}: not a regular file", options.doing, echoed(path));
  // Regular files never block in the sense O_NONBLOCK means; cleared anyway, so a file
  // system that honours it cannot turn a slow read into EAGAIN.
  if ((options.flags & O_NONBLOCK) == 0) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<struct stat> status(const Fd& fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(fileError("stat", path, errno));
  return st;
}

Result<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError("write", path, errno));
    // A zero-byte write of a non-empty buffer would loop for ever; the kernel says so only
    // for a full device.
    if (n == 0) return std::unexpected(fileError("write", path, ENOSPC));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> sync(const Fd& fd, const std::string& path) {
  if (::fsync(fd.get()) != 0) return std::unexpected(fileError("sync", path, errno));
  return {};
}

Result<void> fsyncDir(const std::string& folder) {
  Fd fd = TRY(open(folder, {.flags = O_RDONLY | O_DIRECTORY}));
  return sync(fd, folder);
}

Result<void> renameInto(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(renameError(from, to, errno));
  return {};
}

}  // namespace kx::sys
