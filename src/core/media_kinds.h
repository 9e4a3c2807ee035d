#pragma once
// Every kind of media file the product takes: its extension, its media type, and which
// places take it. The page's file choosers, drop areas and chooser filters are generated
// from this table at build time (tools/media_kinds), so a file the page offers is one
// the backend reads, and the backend's checks and labels read it from here too.

#include <cstdint>
#include <span>
#include <string_view>

namespace kx::media {

enum class Kind : std::uint8_t { Image, Audio, Video };

// The places that take a file, each named after the backend that reads it; a set of them
// is a bit mask.
enum Taker : std::uint8_t {
  // Image + Audio, Replace Audio, the files named on the command line: ffmpeg reads them.
  kEditor = 1u << 0,
  // The template fields, checked by the render's validation before ffmpeg sees them.
  kTemplates = 1u << 1,
  // The AI studio's source and reference pictures, sent to Google or Runway labelled
  // with their media type.
  kAiPicture = 1u << 2,
  // Omni's video and voice references, sent inline to Google.
  kOmni = 1u << 3,
};
inline constexpr Taker kTakers[] = {kEditor, kTemplates, kAiPicture, kOmni};
inline constexpr Kind kKinds[] = {Kind::Image, Kind::Audio, Kind::Video};

struct Type {
  Kind kind;
  std::string_view extension;  // lower case, with its dot: ".jpg"
  std::string_view mimeType;
  std::uint8_t takers;  // Taker bits
};

std::span<const Type> types();

// The row of the path's extension (its file name's last dot on, any case), or nothing.
const Type* typeOf(std::string_view path);

// Whether `taker` takes the path as a file of `kind`.
bool takes(Taker taker, Kind kind, std::string_view path);

// The media type a file of `kind` is labelled with: its row's when the extension is one of
// that kind's, else the kind's plainest type (a provider still gets a type it knows).
std::string_view mimeTypeAs(Kind kind, std::string_view path);

// "image", "audio", "video"; and the takers' names as the page writes them.
std::string_view kindName(Kind kind);
std::string_view takerName(Taker taker);

}  // namespace kx::media
