#include "core/log.h"

#include <unistd.h>

#include <ctime>
#include <mutex>
#include <string>

#include "core/key_redaction.h"
#include "core/sys.h"

namespace kx::log {
namespace {

std::mutex logMutex;
int logFd = -1;

// A full disk must not take the program down with it, nor can a failed log line be logged.
void writeAll(int fd, std::string_view text) { (void)sys::writeAll(fd, text, "log"); }

}  // namespace

void attachFile(int fd) {
  std::lock_guard lock(logMutex);
  if (logFd >= 0) ::close(logFd);
  logFd = fd;
}

std::string timestampPrefix(long long unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &local);
  return buf;
}

void line(std::string_view message) {
  std::string text = timestampPrefix(std::time(nullptr));
  // The last line of defence: a provider's text that slipped past its own redaction.
  text.append(keys::redact(message));
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::lock_guard lock(logMutex);
  writeAll(STDERR_FILENO, text);
  if (logFd >= 0) writeAll(logFd, text);
}

}  // namespace kx::log
