#pragma once
// The decision half of the "/_media" route: whether a request may read a file, under a
// lease held until the answer is sent. The page server owns the HTTP half (byte ranges,
// conditional requests, HEAD, streaming from disk).
//
// The decision hands over an open descriptor rather than a path: the file that was judged
// is the file that is served, whatever the path names a moment later.

#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "core/fd.h"

namespace kx {

// A regular file the route may serve: its open descriptor and the lease that covers it,
// ended when this is dropped (so once the answer has been sent).
class MediaFile {
 public:
  MediaFile(Fd fd, std::string contentType, std::function<void()> release)
      : fd_(std::move(fd)), contentType_(std::move(contentType)), release_(std::move(release)) {}
  MediaFile(MediaFile&& other) noexcept
      : fd_(std::move(other.fd_)),
        contentType_(std::move(other.contentType_)),
        release_(std::exchange(other.release_, nullptr)) {}
  MediaFile& operator=(MediaFile&&) = delete;
  ~MediaFile() {
    if (release_) release_();
  }

  [[nodiscard]] int fd() const { return fd_.get(); }
  // Empty: the server leaves its default.
  [[nodiscard]] const std::string& contentType() const { return contentType_; }

 private:
  Fd fd_;
  std::string contentType_;
  std::function<void()> release_;  // ends the file lease
};

struct MediaRefusal {
  int status;
  std::string text;  // "forbidden", "missing path", ...
};

class MediaRoute {
 public:
  virtual ~MediaRoute() = default;
  // `requestedPath` is the first "path" query value, decoded ("" when missing). A success
  // is always a regular file opened for reading.
  virtual std::expected<MediaFile, MediaRefusal> openMedia(const std::string& requestedPath) = 0;
};

}  // namespace kx
