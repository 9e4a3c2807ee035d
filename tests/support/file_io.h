#pragma once
// Whole-file writes and reads for setting up and checking a test's files, where a failure
// shows up in the assertion that follows rather than here.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kx::test {

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What could be read; empty when the file cannot be opened. Read with plain system
// calls because a /proc file whose process exits mid-read fails with ESRCH, which
// std::ifstream turns into an exception rather than an end of file.
inline std::string readAll(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace kx::test
