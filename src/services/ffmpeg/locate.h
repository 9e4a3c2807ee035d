#pragma once
// Where ffmpeg and ffprobe are looked for: beside the program (and in a macOS bundle's
// Resources/bin), then the PATH, then the download folder. First hit wins.

#include <string>
#include <string_view>
#include <vector>

namespace kx::ffmpeg {

// The running program's full path; empty when the system cannot tell.
std::string runningProgramPath();

// The folders beside the program that a packaged build ships ffmpeg in, in search
// order; empty for an empty program path.
std::vector<std::string> packagedFolders(const std::string& programPath);

// A regular file (links followed) with at least one execute bit.
bool isAcceptable(const std::string& path);

// The folders of a PATH value that are searched, in order. Relative folders (".", an
// empty entry) are left out: they would make the current folder decide what runs.
std::vector<std::string> pathFolders(std::string_view pathValue);

// The name looked up in the folders of a PATH value (pathFolders).
std::string lookPath(std::string_view name, std::string_view pathValue);

struct SearchPlaces {
  std::vector<std::string> packaged;
  std::string pathValue;
  std::string downloadDir;

  // Every folder looked in, in the order resolveProgram looks: what the user is shown
  // when FFmpeg is not found.
  [[nodiscard]] std::vector<std::string> folders() const;
};

// The full path of the program, or "" when none of the places has it.
std::string resolveProgram(std::string_view name, const SearchPlaces& places);

}  // namespace kx::ffmpeg
