#include "services/launch/opened_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/text.h"

namespace kx::launch {
namespace {

constexpr std::array kImages{".png", ".jpg", ".jpeg", ".webp"};
constexpr std::array kAudio{".mp3", ".wav", ".m4a", ".aac", ".ogg", ".flac"};
constexpr std::array kVideo{".mp4", ".mov", ".avi", ".mkv", ".webm"};

bool listed(const auto& list, const std::string& extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace

MediaKind mediaKindOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (listed(kImages, extension)) return MediaKind::Image;
  if (listed(kAudio, extension)) return MediaKind::Audio;
  if (listed(kVideo, extension)) return MediaKind::Video;
  return MediaKind::Other;
}

OpenedFiles sortOpenedFiles(const std::vector<std::string>& paths) {
  OpenedFiles sorted;
  for (const auto& path : paths) {
    std::error_code ec;
    std::string* slot = nullptr;
    if (std::filesystem::is_regular_file(path, ec)) {
      switch (mediaKindOf(path)) {
        case MediaKind::Image: slot = &sorted.image; break;
        case MediaKind::Audio: slot = &sorted.audio; break;
        case MediaKind::Video: slot = &sorted.video; break;
        case MediaKind::Other: break;
      }
    }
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
      files.push_back(ec ? std::string(arg) : absolute.lexically_normal().string());
    }
  }
  return files;
}

}  // namespace kx::launch
