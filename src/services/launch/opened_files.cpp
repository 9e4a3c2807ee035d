/*
 * Turns command-line arguments into absolute paths and sorts them into one slot per media kind.
 * filesFromArgs does not check that a file exists; sortOpenedFiles does that later, so a mistyped
 * name lives on until it can be reported as ignored.
 */
#include "services/launch/opened_files.h"

#include <filesystem>
#include <string_view>

#include "core/media_kinds.h"

namespace kx::launch {

MediaKind mediaKindOf(const std::string& path) {
  if (media::takes(media::kEditor, media::Kind::Image, path)) return MediaKind::Image;
  if (media::takes(media::kEditor, media::Kind::Audio, path)) return MediaKind::Audio;
  if (media::takes(media::kEditor, media::Kind::Video, path)) return MediaKind::Video;
  return MediaKind::Other;
}

OpenedFiles sortOpenedFiles(const std::vector<std::string>& paths) {
  OpenedFiles sorted;
  for (const auto& path : paths) {
    std::error_code ec;
    std::string* slot = nullptr;
    // With an error_code this returns false rather than throwing when the path cannot be examined,
    // so such a path keeps a null slot.
    if (std::filesystem::is_regular_file(path, ec)) {
      switch (mediaKindOf(path)) {
        case MediaKind::Image: slot = &sorted.image; break;
        case MediaKind::Audio: slot = &sorted.audio; break;
        case MediaKind::Video: slot = &sorted.video; break;
        case MediaKind::Other: break;
      }
    }
    // Given two images and a text file, the first image fills its slot, the second finds it taken
    // and goes to ignored alone, and the text file, having no slot, goes to both lists.
    if (slot && slot->empty()) {
      *slot = path;
    } else {
      sorted.ignored.push_back(path);
      if (!slot) sorted.notMedia.push_back(path);
    }
  }
  return sorted;
}

std::vector<std::string> filesFromArgs(int argc, const char* const* argv) {
  constexpr std::string_view smokeFlag = "--package-smoke";
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == smokeFlag) {
      ++i;  // its value is no file to open
    } else if (options && arg.starts_with("-")) {
      continue;
    } else if (!arg.empty()) {
      std::error_code ec;
      auto absolute = std::filesystem::absolute(std::filesystem::path(arg), ec);
      // If the working folder cannot be read, the argument is kept as typed.
      files.push_back(ec ? std::string(arg) : absolute.lexically_normal().string());
    }
  }
  return files;
}

}  // namespace kx::launch
