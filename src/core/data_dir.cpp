#include "core/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "core/files.h"
#include "core/sys.h"
#include "core/log.h"

namespace kx {

std::string homeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string DataDir() {
  std::string home = homeDir();
  return home.empty() ? ".config/kadrilux" : (std::filesystem::path(home) / ".config/kadrilux").string();
}

namespace {

// RFC 3339 with seconds and a zone offset, "Z" for UTC.
std::string rfc3339Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(stamp) + "Z";
  long minutes = std::labs(offset) / 60;
  return fmt::format("{}{}{:02}:{:02}", stamp, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// The folder holds the preferences and the log: only its owner may look inside. One that
// an earlier release created open to everyone is closed on the way.
Result<void> makePrivateDataDir(const std::string& dir) {
  TRY_VOID(makeDirs(dir, 0700));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(fileError("stat", dir, errno));
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(fileError("chmod", dir, errno));
  }
  return {};
}

}  // namespace

Result<void> InitLogFile(const std::string& dataDir, const std::string& version) {
  TRY_VOID(makePrivateDataDir(dataDir));
  std::string logPath = (std::filesystem::path(dataDir) / "kadrilux.log").string();
  struct stat st{};
  if (::stat(logPath.c_str(), &st) == 0 && st.st_size > 2097151) {
    std::string previous = logPath + ".1";
    ::unlink(previous.c_str());
    (void)sys::renameInto(logPath, previous);  // a log that cannot be rotated grows on
  }
  Fd fd = TRY(sys::open(logPath, {.flags = O_WRONLY | O_APPEND | O_CREAT, .mode = 0600}));
  log::attachFile(fd.release());
  log::linef("--- Kadrilux {} starting ({}) at {} ---", version, "linux", rfc3339Now());
  return {};
}

}  // namespace kx
