/*
 * Streams an HTTP body into a temporary file while hashing it, then flushes, compares the digest
 * and renames. The head callback opens the file and the chunk callback writes to it, so a refused
 * response creates none. An error at any step returns early and leaves the clearing up to
 * TempFile's destructor, so an older file at the destination survives a failed download.
 */
#include "services/ffmpeg/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "core/fd.h"
#include "core/log.h"
#include "core/sha256.h"
#include "core/sys.h"
#include "core/sys_error.h"

namespace kx::ffmpeg {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

bool sameDigest(std::string_view a, std::string_view b) {
  // Digests of different lengths are unequal too. The unsigned char parameters keep tolower's
  // argument within the range it accepts.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The temporary file: removed on every way out unless it was renamed into place, and its
// descriptor closed on every way out, a failing flush included.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  // After a successful rename the temporary name is gone, so the unlink fails and its result is
  // ignored.
  ~TempFile() {
    fd_.reset();
    ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  Result<void> open() {
    // Truncation drops what an interrupted run may have left, so the file holds only the bytes
    // that are hashed.
    fd_ = TRY(sys::open(path_, {.flags = O_WRONLY | O_CREAT | O_TRUNC, .mode = 0666}));
    return {};
  }
  Result<void> write(std::string_view bytes) { return sys::writeAll(fd_.get(), bytes, path_); }
  // Flushed to disk first, so a crash after the rename cannot leave a short program.
  Result<void> close() {
    TRY_VOID(sys::sync(fd_, path_));
    // Closing can report a late write error, which the destructor would have no way to return.
    if (fd_.closeNow() != 0) return std::unexpected(fileError("close", path_, errno));
    return {};
  }
  Result<void> renameTo(const std::string& destination) { return sys::renameInto(path_, destination); }

 private:
  std::string path_;
  Fd fd_;
};

}  // namespace

Result<void> downloadFile(const HttpClient& client, const std::string& address, const std::string& destination,
                          std::string_view expectedSha256, FrontendEvents& events, std::stop_token stop) {
  TempFile temp(destination + ".tmp");
  Sha256 hasher;
  DownloadProgress progress;
  std::optional<Clock::time_point> lastEvent;

  auto onHead = [&](const HttpHead& head) -> Result<void> {
    if (head.status != 200) return failf("HTTP {}: {}", head.status, head.statusText);
    progress.total = head.contentLength;
    return temp.open();
  };
  auto onChunk = [&](std::string_view chunk) -> Result<void> {
    TRY_VOID(temp.write(chunk));
    hasher.update(chunk);
    progress.downloaded += static_cast<long long>(chunk.size());
    auto now = Clock::now();
    // The first chunk sends an event at once. A final chunk within the interval sends none, so the
    // last event may show less than 100.
    if (!lastEvent || now - *lastEvent >= kProgressEvery) {
      // Without a positive total the percentage stays 0, which also avoids dividing by zero; 50 of
      // 200 bytes gives 25.
      progress.percent = progress.total > 0 ? static_cast<double>(progress.downloaded) / static_cast<double>(progress.total) * 100 : 0;
      events.EmitToFrontend<events::FFmpegDownloadProgressed>(progress);
      lastEvent = now;
    }
    return {};
  };
  TRY(client.stream(HttpRequest{.target = address, .stop = std::move(stop)}, onHead, onChunk));
  TRY_VOID(temp.close());
  std::string digest = hasher.finishHex();
  if (!sameDigest(digest, expectedSha256)) {
    return failf("checksum mismatch for {}: got {}, want {}", address, digest, expectedSha256);
  }
  TRY_VOID(temp.renameTo(destination));
  log::linef("[FFmpeg] Download complete: {} (sha256: {})", destination, digest);
  return {};
}

}  // namespace kx::ffmpeg
