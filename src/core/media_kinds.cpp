#include "core/media_kinds.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace kx::media {
namespace {

constexpr std::uint8_t kEverywhereButOmni = kEditor | kTemplates | kAiPicture;
constexpr std::uint8_t kSounds = kEditor | kTemplates | kOmni;

// The order is the order the page lists them in. A GIF is only served to the page: every
// field that takes a picture wants a still, and an animated one would lose its motion.
constexpr std::array kTable{
    Type{Kind::Image, ".png", "image/png", kEverywhereButOmni},
    Type{Kind::Image, ".jpg", "image/jpeg", kEverywhereButOmni},
    Type{Kind::Image, ".jpeg", "image/jpeg", kEverywhereButOmni},
    Type{Kind::Image, ".webp", "image/webp", kEverywhereButOmni},
    Type{Kind::Image, ".gif", "image/gif", 0},
    Type{Kind::Audio, ".mp3", "audio/mpeg", kSounds},
    Type{Kind::Audio, ".wav", "audio/wav", kSounds},
    Type{Kind::Audio, ".m4a", "audio/mp4", kSounds},
    Type{Kind::Audio, ".aac", "audio/aac", kSounds},
    Type{Kind::Audio, ".ogg", "audio/ogg", kSounds},
    Type{Kind::Audio, ".flac", "audio/flac", kEditor | kTemplates},
    Type{Kind::Video, ".mp4", "video/mp4", kEditor | kTemplates | kOmni},
    Type{Kind::Video, ".mov", "video/quicktime", kEditor | kTemplates | kOmni},
    Type{Kind::Video, ".avi", "video/x-msvideo", kEditor},
    Type{Kind::Video, ".mkv", "video/x-matroska", kEditor | kTemplates},
    Type{Kind::Video, ".webm", "video/webm", kEditor | kTemplates | kOmni},
};

// From the last dot of the file name on; empty without one, and for a name that is all
// extension (".png" is a hidden file, not a picture).
std::string_view extensionOf(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
}

}  // namespace

std::span<const Type> types() { return kTable; }

const Type* typeOf(std::string_view path) {
  std::string_view extension = extensionOf(path);
  if (extension.empty()) return nullptr;
  auto row = std::ranges::find_if(kTable, [&](const Type& type) {
    return extension.size() == type.extension.size() && endsWithIgnoringCase(extension, type.extension);
  });
  return row == kTable.end() ? nullptr : &*row;
}

bool takes(Taker taker, Kind kind, std::string_view path) {
  const Type* type = typeOf(path);
  return type && type->kind == kind && (type->takers & taker) != 0;
}

std::string_view mimeTypeAs(Kind kind, std::string_view path) {
  if (const Type* type = typeOf(path); type && type->kind == kind) return type->mimeType;
  switch (kind) {
    case Kind::Image: return "image/png";
    case Kind::Audio: return "audio/wav";
    case Kind::Video: return "video/mp4";
  }
  return {};
}

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Image: return "image";
    case Kind::Audio: return "audio";
    case Kind::Video: return "video";
  }
  return {};
}

std::string_view takerName(Taker taker) {
  switch (taker) {
    case kEditor: return "editor";
    case kTemplates: return "templates";
    case kAiPicture: return "aiPicture";
    case kOmni: return "omni";
  }
  return {};
}

}  // namespace kx::media
