/*
 * Works out the folder for finished renders by comparing normalised path text only, so neither
 * folder has to exist.
 */
#include "host/user_folders.h"

#include <glib.h>

#include <filesystem>

#include "core/data_dir.h"

namespace kx {
namespace {

// "/home/u/" and "/home/u" are one folder.
std::filesystem::path withoutTrailingSlash(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  // A trailing slash leaves an empty last part, so "/home/u/" has no filename and its parent
  // "/home/u" is taken; "/" has no filename either and stays whole.
  return p.has_filename() || p == p.root_path() ? p : p.parent_path();
}

}  // namespace

std::string rendersFolderIn(const std::optional<std::string>& videos, const std::string& home) {
  std::filesystem::path homePath = withoutTrailingSlash(home);
  bool named = videos && !videos->empty() && withoutTrailingSlash(*videos) != homePath;
  return ((named ? withoutTrailingSlash(*videos) : homePath / "Videos") / "Kadrilux").string();
}

std::string defaultRendersFolder() {
  const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
  return rendersFolderIn(videos ? std::optional<std::string>(videos) : std::nullopt, homeDir());
}

}  // namespace kx
