#include "core/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/fd.h"
#include "core/log.h"
#include "core/sha256.h"
#include "core/shutdown.h"
#include "core/sys.h"
#include "core/text.h"

namespace kx {

namespace {

std::string parentOf(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

uint32_t randomNumber() {
  uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    if (errno != EINTR) std::abort();  // the kernel's generator cannot fail once booted
  }
  return value;
}

}  // namespace

std::string absoluteClean(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  std::string clean = (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

Result<std::string> checkOutputPath(const std::string& path, std::string_view extension, std::string_view kind) {
  if (!path.starts_with('/')) return failf("the output path must be absolute: {}", quote(path));
  std::string clean = absoluteClean(path);
  std::string name = std::filesystem::path(clean).filename().string();
  if (name.size() <= extension.size() || !endsWithIgnoringCase(name, extension)) return failf("a {} must end in {}: {}", kind, extension, quote(clean));
  return clean;
}

Result<RegularFile> openRegularFile(const std::string& path, std::string_view doing, bool followLinks) {
  Fd fd = TRY(sys::open(path, {.flags = O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), .regularFileOnly = true, .doing = doing}));
  struct stat st = TRY(sys::status(fd, path));
  return RegularFile{std::move(fd), static_cast<size_t>(st.st_size)};
}

Result<std::string> readFile(const std::string& path, size_t maxBytes) {
  RegularFile file = TRY(openRegularFile(path));
  auto tooLarge = [&] { return failf("read {}: file is larger than the limit of {} bytes", path, maxBytes); };
  if (file.size > maxBytes) return tooLarge();
  std::string bytes;
  bytes.reserve(file.size);
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(file.fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError("read", path, errno));
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > maxBytes) return tooLarge();
  }
}

Result<void> makeDirs(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(fileError("mkdir", path, ENOTDIR));
  }
  std::string parent = std::filesystem::path(path).parent_path().string();
  if (!parent.empty() && parent != path) TRY_VOID(makeDirs(parent, mode));
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(fileError("mkdir", path, errno));
  return {};
}

Result<void> replaceFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp = fmt::format("{}/.{}.tmp-{}", parentOf(path), std::filesystem::path(path).filename().string(),
                                 randomNumber());
  Fd fd = TRY(sys::open(temp, {.flags = O_WRONLY | O_CREAT | O_EXCL, .mode = 0600}));
  auto written = [&]() -> Result<void> {
    if (::fchmod(fd.get(), mode) != 0) return std::unexpected(fileError("chmod", temp, errno));
    TRY_VOID(sys::writeAll(fd.get(), bytes, temp));
    TRY_VOID(sys::sync(fd, temp));
    if (fd.closeNow() != 0) return std::unexpected(fileError("close", temp, errno));
    return sys::renameInto(temp, path);
  }();
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // Makes the rename itself durable, not just the file's bytes; the new content is in
  // place either way, so a folder that cannot be synced is no failure of the replace.
  (void)sys::fsyncDir(parentOf(path));
  return {};
}

Result<std::string> setAsideCorrupt(const std::string& path, std::string_view bytes, std::int64_t when, mode_t mode) {
  std::string copy = fmt::format("{}.corrupt.{}", path, when);
  TRY_VOID(replaceFileAtomic(copy, bytes, mode));
  return copy;
}

Result<std::string> createUniqueDir(const std::string& parent, std::string_view prefix, mode_t mode) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string path = fmt::format("{}/{}{}", parent, prefix, randomNumber());
    if (::mkdir(path.c_str(), mode) == 0) return path;
    if (errno != EEXIST) return std::unexpected(fileError("mkdir", path, errno));
  }
  return std::unexpected(fileError("mkdir", fmt::format("{}/{}*", parent, prefix), EEXIST));
}

std::string tempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

namespace {

// Uses `path` as a folder only this user can reach: created 0700 when missing (unless
// `create` is false), refused when it is a link, not a folder, or another user's, and
// closed to 0700 when an earlier run left it open.
Result<std::string> claimPrivateDir(const std::string& path, bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(fileError("mkdir", path, errno));
  }
  // Opened without following links and checked through the descriptor, so what is checked
  // is what gets used.
  auto opened = sys::open(path, {.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW});
  if (!opened) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return failf("private temporary folder is a symbolic link: {}", path);
    }
    return std::unexpected(opened.error());
  }
  Fd fd = std::move(*opened);
  struct stat st = TRY(sys::status(fd, path));
  if (st.st_uid != ::geteuid()) return failf("private temporary folder belongs to another user: {}", path);
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    return std::unexpected(fileError("chmod", path, errno));
  }
  return path;
}

// The folder used instead of a taken "<tempRoot>/kadrilux-<uid>", remembered for the run so
// every caller (drops, thumbnails, scratch) keeps finding the same files.
struct Fallback {
  std::mutex mutex;
  std::string insteadOf;
  std::string path;
};

Fallback& fallback() {
  static Fallback instance;
  return instance;
}

Result<std::string> fallbackPrivateDir(const std::string& primary, const Error& why) {
  Fallback& state = fallback();
  std::lock_guard lock(state.mutex);
  if (state.insteadOf == primary && claimPrivateDir(state.path, false)) return state.path;

  std::string chosen;
  // The session's runtime folder is the user's own (0700) by definition, so nobody else
  // can take a name inside it; a fresh random folder serves where there is none.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (auto claimed = claimPrivateDir(fmt::format("{}/kadrilux", runtime), true)) chosen = *claimed;
  }
  if (chosen.empty()) {
    std::string pattern = fmt::format("{}-XXXXXX", primary);
    if (!::mkdtemp(pattern.data())) return std::unexpected(fileError("mkdir", pattern, errno));
    chosen = pattern;
  }
  log::linef("[App] {}; using {} instead", why.message, chosen);
  state.insteadOf = primary;
  state.path = chosen;
  return chosen;
}

}  // namespace

Result<std::string> privateTempDir() {
  std::string primary = fmt::format("{}/kadrilux-{}", tempRoot(), ::geteuid());
  auto claimed = claimPrivateDir(primary, true);
  if (claimed) return claimed;
  // Anyone may create that name first in a shared folder; a name taken must not end
  // drops and thumbnails for the whole run.
  return fallbackPrivateDir(primary, claimed.error());
}

Result<std::string> copyAndHash(const std::string& source, const std::string& destination, mode_t mode,
                                const std::stop_token& stop) {
  RegularFile in = TRY(openRegularFile(source, "copy", false));
  ::posix_fadvise(in.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  Fd out = TRY(sys::open(destination, {.flags = O_WRONLY | O_CREAT | O_TRUNC, .mode = mode}));

  Sha256 hasher;
  // Not zeroed: a small file touches only the pages it fills, where clearing the whole
  // buffer first cost a few milliseconds of page faults every copy.
  constexpr size_t kBufferBytes = 1 << 20;
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::stop_token ending = shutdown::token();
  for (;;) {
    // A gigabyte takes seconds to copy; a cancel or a shutdown must not wait for it.
    if (stop.stop_requested() || ending.stop_requested()) return fail(ErrorCode::cancelled, "copy cancelled");
    ssize_t n = ::read(in.fd.get(), buffer.get(), kBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError("read", source, errno));
    if (n == 0) break;
    hasher.update(buffer.get(), static_cast<size_t>(n));
    TRY_VOID(sys::writeAll(out.get(), {buffer.get(), static_cast<size_t>(n)}, destination));
  }
  if (out.closeNow() != 0) return std::unexpected(fileError("close", destination, errno));
  return hasher.finishHex();
}

}  // namespace kx
