#pragma once
// What a file a web service returned really is, told by its first bytes rather than by the
// type the service named: a file is stored and offered only when it is what its name says.

#include <optional>
#include <string_view>

namespace kx {

inline constexpr const char* kNoUsableImage = "the service returned no usable image";
inline constexpr const char* kNotAnImage = "the service returned a file that is not an image";
inline constexpr const char* kNotAVideo = "the service returned a file that is not a video";

// Enough of a file's start for every signature below.
inline constexpr size_t kSignatureBytes = 12;

struct ImageKind {
  const char* extension;  // "png", "jpg", "webp"
  const char* mimeType;   // "image/png", "image/jpeg", "image/webp"
};

// PNG, JPEG or WebP by signature; nothing for anything else.
std::optional<ImageKind> imageKindOf(std::string_view start);

// An ISO media file (MP4, MOV: "ftyp" at offset 4) or an EBML one (WebM, Matroska).
bool looksLikeVideo(std::string_view start);

}  // namespace kx
