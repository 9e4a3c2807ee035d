#include "core/allow_list.h"

#include "core/files.h"
#include "core/media_kinds.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Links resolved when the path exists; the absolute path otherwise.
std::string resolved(const std::string& absolute) {
  std::error_code ec;
  auto real = fs::canonical(absolute, ec);
  return ec ? absolute : real.string();
}

// True when `path` lies in `folder`: the relative path is "." or starts neither with ".."
// nor with "/". A name that itself starts with ".." is therefore refused too.
bool inside(const std::string& folder, const std::string& path) {
  if (path == folder) return true;
  std::string prefix = folder == "/" ? folder : folder + "/";
  if (!path.starts_with(prefix)) return false;
  return !std::string_view(path).substr(prefix.size()).starts_with("..");
}

// Absolute and clean, or empty when it cannot be made absolute (the working folder is gone).
std::string absolutePath(const std::string& path) {
  std::string clean = absoluteClean(path);
  return clean.starts_with('/') ? clean : std::string();
}

}  // namespace

void MediaAllowList::AllowDir(const std::string& path) {
  if (path.empty()) return;
  std::string absolute = absolutePath(path);
  if (absolute.empty()) return;
  std::string folder = resolved(absolute);
  std::unique_lock lock(mutex_);
  if (std::find(dirs_.begin(), dirs_.end(), folder) == dirs_.end()) dirs_.push_back(std::move(folder));
}

void MediaAllowList::AllowFile(const std::string& path) {
  if (path.empty()) return;
  std::string absolute = absolutePath(path);
  if (absolute.empty()) return;
  std::string file = resolved(absolute);
  {
    std::unique_lock lock(mutex_);
    files_.insert(file);
  }
  AllowDir(fs::path(file).parent_path().string());
}

bool MediaAllowList::IsAllowed(const std::string& path) const {
  std::string absolute = absolutePath(path);
  if (absolute.empty()) return false;
  std::error_code ec;
  std::string real = fs::canonical(absolute, ec).string();
  if (ec) return false;
  return IsAllowedResolved(real);
}

bool MediaAllowList::IsAllowedResolved(const std::string& real) const {
  std::shared_lock lock(mutex_);
  if (files_.contains(real)) return true;
  return std::any_of(dirs_.begin(), dirs_.end(), [&](const std::string& dir) { return inside(dir, real); });
}

std::string MediaMimeType(std::string_view path) {
  const media::Type* type = media::typeOf(path);
  return std::string(type ? type->mimeType : "application/octet-stream");
}

}  // namespace kx
