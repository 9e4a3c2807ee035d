#pragma once
// The files and folders the page may load through the media route. It only grows during
// a run: picking, dropping or creating a file allows it and every file beside it.

#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kx {

class MediaAllowList {
 public:
  void AllowDir(const std::string& path);
  // Allows the file and its folder.
  void AllowFile(const std::string& path);
  [[nodiscard]] bool IsAllowed(const std::string& path) const;
  // For a path that is already absolute with its links resolved (an open file's own
  // path): judged as it is, with nothing looked up again.
  [[nodiscard]] bool IsAllowedResolved(const std::string& resolvedPath) const;

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::string> dirs_;
  std::unordered_set<std::string> files_;
};

// The media type by extension (core/media_kinds), "application/octet-stream" when unknown.
std::string MediaMimeType(std::string_view path);

}  // namespace kx
