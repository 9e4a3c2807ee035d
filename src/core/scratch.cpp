/*
 * Makes a uniquely named folder and ties its removal to one owner, an empty path_ meaning that
 * nothing is owned.
 */
#include "core/scratch.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/files.h"

namespace kx {

Result<ScratchFolder> ScratchFolder::create(std::string_view prefix) {
  std::string pattern = fmt::format("{}/{}XXXXXX", TRY(privateTempDir()), prefix);
  // mkdtemp writes the chosen name over the six X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return std::unexpected(fileError("mkdir", pattern, errno));
  return ScratchFolder(std::string(buffer.data()));
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    // Overwriting path_ first would lose the only record of the old folder and leave it on disk.
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void ScratchFolder::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace kx
