/*
 * Fetches one address into a file, with one pass of a loop per redirect hop and two stream
 * callbacks feeding a part file that is renamed into place at the end. The head callback decides
 * whether the answer deserves a file and opens it; the body callback then tells by that open file
 * whether a chunk is content or the start of an error text. A callback that refuses a transfer
 * notes the reason in a shared variable, which later picks the caller's wording.
 */
#include "core/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/fd.h"
#include "core/media_signature.h"
#include "core/sys.h"
#include "core/sys_error.h"
#include "core/address.h"

namespace kx {

namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kErrorStart = 1024;
constexpr size_t kFlushStep = size_t{8} << 20;

// The part file: created fresh, removed on every way out unless it was published.
class PartFile {
 public:
  explicit PartFile(std::string path) : path_(std::move(path)), part_(path_ + ".part") {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    fd_.reset();
    if (!published_) ::unlink(part_.c_str());
  }

  Result<void> open() {
    ::unlink(part_.c_str());  // a part a killed run left behind
    // O_EXCL needs the name free, hence the unlink first; if the name is taken again in between,
    // the open fails rather than writing into another's file.
    fd_ = TRY(sys::open(part_, {.flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, .mode = 0644}));
    ::fchmod(fd_.get(), 0644);  // exactly, whatever the umask
    return {};
  }
  [[nodiscard]] bool isOpen() const { return fd_.open(); }
  Result<void> write(std::string_view bytes) {
    TRY_VOID(sys::writeAll(fd_.get(), bytes, part_));
    written_ += bytes.size();
    // The disk starts on what has arrived while the rest is still coming, so the flush
    // before the rename finds little left to do (it was most of a large video's time).
    if (written_ - flushed_ >= kFlushStep) {
      ::sync_file_range(fd_.get(), static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                        SYNC_FILE_RANGE_WRITE);
      // With 3 MiB chunks the first range handed over is 0 to 9 MiB, the next 9 to 18 MiB.
      flushed_ = written_;
    }
    return {};
  }
  // The order matters: data is synced and the close checked before the rename, so a late write
  // error never reaches the final name. The flag is set last, leaving the destructor to remove the
  // part after any earlier failure.
  Result<void> publish() {
    TRY_VOID(sys::sync(fd_, part_));
    if (fd_.closeNow() != 0) return std::unexpected(fileError("close", part_, errno));
    TRY_VOID(sys::renameInto(part_, path_));
    published_ = true;
    return {};
  }
 private:
  std::string path_;
  std::string part_;
  Fd fd_;
  size_t written_ = 0;
  size_t flushed_ = 0;  // handed to the disk so far
  bool published_ = false;
};

enum class Failure { None, Read, Save, TooLarge };

}  // namespace

Result<Downloaded> downloadToFile(const HttpClient& client, const DownloadRequest& request, const Deadline& deadline,
                                  const std::string& path, const DownloadWords& words) {
  std::string address = request.address;
  for (int hop = 0;; ++hop) {
    TRY_WITH(originOf(address), words.sendFailed);
    // All hops share one deadline, so each request gets only the time that is left.
    HttpRequest get{.target = address, .timeout = deadline.remaining(), .stop = deadline.token()};
    if (!request.key.empty() && keyMayGoTo(request.base, address)) get.headers.emplace_back(request.keyHeader, request.key);

    auto webPage = [&](const HttpHead& h) {
      return request.refuseWebPage && h.contentType.starts_with("text/html");
    };
    // Declared inside the loop so that every hop, redirects included, starts with an unopened part
    // and empty results.
    PartFile part(path);
    Downloaded result;
    std::string start;  // the file's first bytes, for its signature
    auto tooLarge = [&] { return failf("the file is larger than the {} bytes allowed", request.maxBytes); };
    Failure failure = Failure::None;
    auto head = client.stream(
        get,
        [&](const HttpHead& h) -> Result<void> {
          result.status = h.status;
          result.contentType = h.contentType;
          // Succeeding without opening the part lets the body through as error text.
          if (h.status != 200 || webPage(h)) return {};
          // The sign is tested first because a negative length would become huge in the cast; the
          // running count below covers lengths not announced.
          if (h.contentLength > 0 && static_cast<uint64_t>(h.contentLength) > request.maxBytes) {
            failure = Failure::TooLarge;
            return tooLarge();
          }
          auto opened = part.open();
          if (!opened) failure = Failure::Save;
          return opened;
        },
        [&](std::string_view chunk) -> Result<void> {
          if (!part.isOpen()) {
            if (result.errorStart.size() < kErrorStart) {
              result.errorStart.append(chunk.substr(0, kErrorStart - result.errorStart.size()));
            }
            return {};
          }
          // Checked before writing, so the file itself never passes the cap: with 90 of 100 bytes
          // written, a chunk of 10 fits and one of 11 fails.
          if (result.bytes + chunk.size() > request.maxBytes) {
            failure = Failure::TooLarge;
            return tooLarge();
          }
          if (start.size() < kSignatureBytes) {
            start.append(chunk.substr(0, kSignatureBytes - start.size()));
          }
          auto written = part.write(chunk);
          if (!written) {
            failure = Failure::Save;
            return written;
          }
          result.bytes += chunk.size();
          return {};
        });
    if (!head) {
      // The deadline is asked first, since its end can surface as any kind of transfer error.
      if (deadline.over()) return fail(ErrorCode::cancelled, words.cancelled);
      if (failure == Failure::Save) return std::unexpected(head.error().wrap(words.saveFailed));
      if (failure == Failure::TooLarge) return std::unexpected(head.error().wrap(words.sendFailed));
      // A status was recorded, so the answer had begun and it was the body that failed.
      if (result.status != 0) return std::unexpected(head.error().wrap(words.readFailed));
      return std::unexpected(head.error().wrap(words.sendFailed));
    }
    bool redirect = head->status >= 300 && head->status < 400 && !head->location.empty();
    if (redirect) {
      // Hops count from 0, so ten redirects are followed and an eleventh fails.
      if (hop >= kMaxRedirects) return failf("{}: stopped after {} redirects", words.sendFailed, kMaxRedirects);
      if (address.starts_with("https://") && !head->location.starts_with("https://")) {
        return failf("{}: refusing a redirect from https to {}", words.sendFailed, head->location);
      }
      address = head->location;
      continue;
    }
    if (head->status != 200 || webPage(*head)) return result;
    if (!looksLikeVideo(start)) return fail(kNotAVideo);
    TRY_WITH(part.publish(), words.saveFailed);
    return result;
  }
}

}  // namespace kx
