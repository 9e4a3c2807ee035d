/*
 * Finds a program by joining its name to a series of folders and testing each candidate on disk.
 * packagedFolders derives the folders near the running program and pathFolders splits the PATH;
 * resolveProgram tries both and then the download folder. Nothing is remembered between calls, so
 * each one sees the disk as it is then.
 */
#include "services/ffmpeg/locate.h"

#include <sys/stat.h>

#include <filesystem>

namespace kx::ffmpeg {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::string& folder, std::string_view name) { return (fs::path(folder) / name).string(); }

}  // namespace

std::string runningProgramPath() {
  std::error_code ec;
  // This link is Linux's own; where it cannot be read the result is empty, and packagedFolders
  // then gives no folders.
  auto path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::vector<std::string> packagedFolders(const std::string& programPath) {
  if (programPath.empty()) return {};
  fs::path folder = fs::path(programPath).parent_path();
  std::vector<std::string> folders;
  // For /Apps/X.app/Contents/MacOS/x the result is /Apps/X.app/Contents/Resources/bin, then
  // /Apps/X.app/Contents/MacOS; elsewhere it is the program's folder alone.
  fs::path contents = folder.parent_path();
  if (folder.filename() == "MacOS" && contents.filename() == "Contents" &&
      contents.parent_path().extension() == ".app") {
    folders.push_back((contents / "Resources" / "bin").string());
  }
  folders.push_back(folder.string());
  return folders;
}

bool isAcceptable(const std::string& path) {
  struct stat st {};
  // The regular-file test matters because folders usually carry execute bits as well.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::vector<std::string> pathFolders(std::string_view pathValue) {
  std::vector<std::string> folders;
  while (true) {
    // "/usr/bin::tools:/opt" gives "/usr/bin" and "/opt". An empty value is one empty entry, so it
    // gives nothing.
    size_t colon = pathValue.find(':');
    std::string_view folder = pathValue.substr(0, colon);
    if (folder.starts_with('/')) folders.emplace_back(folder);
    if (colon == std::string_view::npos) return folders;
    pathValue.remove_prefix(colon + 1);
  }
}

std::string lookPath(std::string_view name, std::string_view pathValue) {
  for (const auto& folder : pathFolders(pathValue)) {
    if (auto candidate = joined(folder, name); isAcceptable(candidate)) return candidate;
  }
  return {};
}

// Keep this order in step with resolveProgram, or the user is shown a search that did not happen.
std::vector<std::string> SearchPlaces::folders() const {
  std::vector<std::string> all = packaged;
  for (auto& folder : pathFolders(pathValue)) all.push_back(std::move(folder));
  all.push_back(downloadDir);
  return all;
}

std::string resolveProgram(std::string_view name, const SearchPlaces& places) {
  for (const auto& folder : places.packaged) {
    if (auto candidate = joined(folder, name); isAcceptable(candidate)) return candidate;
  }
  if (auto found = lookPath(name, places.pathValue); !found.empty()) return found;
  if (auto candidate = joined(places.downloadDir, name); isAcceptable(candidate)) return candidate;
  return {};
}

}  // namespace kx::ffmpeg
