/*
 * Pure string rules for paths and names on their way between page and disk. A dropped name is
 * first cut to its last element, then refused if that element cannot name a file.
 */
#include "services/video/handoff_rules.h"

#include <cctype>

#include "core/text.h"

namespace kx {

std::string mediaRouteURL(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "/_media/?path=";
  // The bytes are unsigned so that c >> 4 stays within 0–15 for non-ASCII ones: "é" (C3 A9)
  // becomes "%C3%A9".
  for (unsigned char c : absolutePath) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

namespace {

// The first entry is also the fallback for names that match none.
constexpr SaveKind kSaveKinds[] = {
    {".mp4", "MP4 Video"},
    {".srt", "SubRip subtitles"},
    {".vtt", "WebVTT subtitles"},
};

}  // namespace

const SaveKind& saveKindOf(std::string_view suggestedName) {
  for (const SaveKind& kind : kSaveKinds) {
    if (endsWithIgnoringCase(suggestedName, kind.extension)) return kind;
  }
  return kSaveKinds[0];
}

std::string withExtension(std::string path, std::string_view extension) {
  // "clip.MP4" stays as it is, while "clip.mov" becomes "clip.mov.mp4": another ending is kept,
  // not replaced.
  if (!path.empty() && !endsWithIgnoringCase(path, extension)) path += extension;
  return path;
}

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The size test keeps a lone "/", which would otherwise become empty.
  if (auto slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return std::string(path);
}

Result<std::string> dropFileName(std::string_view name) {
  std::string base = baseName(name);
  // Checked after the cut, so "a/.." is refused as well.
  if (base == "." || base == ".." || base == "/" || base.find('\0') != std::string::npos) {
    return failf("failed to write temp file: invalid file name {}", quote(name));
  }
  return base;
}

}  // namespace kx
