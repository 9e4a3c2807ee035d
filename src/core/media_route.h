#pragma once
// The decision half of the "/_media" route: whether a request may read a file, under a
// lease held until the answer is sent. The page server owns the HTTP half (byte ranges,
// conditional requests, HEAD, streaming from disk).

#include <expected>
#include <functional>
#include <string>

namespace kx {

struct MediaFile {
  std::string path;
  std::string contentType;        // empty: the server leaves its default
  std::function<void()> release;  // ends the file lease; called once the answer is sent
};

struct MediaRefusal {
  int status;
  std::string text;  // "forbidden", "missing path", ...
};

class MediaRoute {
 public:
  virtual ~MediaRoute() = default;
  // `requestedPath` is the first "path" query value, decoded ("" when missing).
  virtual std::expected<MediaFile, MediaRefusal> openMedia(const std::string& requestedPath) = 0;
};

}  // namespace kx
