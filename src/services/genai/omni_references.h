#pragma once
// The reference files of an Omni request: which may be sent, how each is labelled, and the
// checks made before any of them is read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/genai/conversation_store.h"

namespace kx::genai {

// References travel inline, base64 in the request body, so the API's own payload limit
// applies to each file.
inline constexpr std::uint64_t kOmniInlineLimitBytes = 20'971'520;
inline constexpr std::uint64_t kOmniInlineWarnBytes = 5'242'880;
inline constexpr int kOmniMaxImageReferences = 5;

// The type an inline part is labelled with, by kind ("image", "audio", else video) and by
// extension in any case (core/media_kinds): "IMG_0001.JPG" is an image/jpeg.
std::string omniMimeType(std::string_view kind, std::string_view path);

// Counts the request's own image references; the avatar image comes on top of these.
Result<void> checkImageCount(const std::vector<OmniReference>& references);

// Every reference that is not text names an existing, non-empty regular file. Nothing is
// read here; the body builder reads the files and copes with one that has gone since.
Result<void> checkReferences(const std::vector<OmniReference>& references);

// The avatar's image and voice as references, when the request asks for them and the
// settings enable them; empty paths give nothing.
struct Avatar {
  bool enabled = false;
  std::string imagePath;
  std::string voicePath;
};
std::vector<OmniReference> avatarReferences(const Avatar& avatar, bool requested);

// "%.1f MB" as the size messages print it.
std::string megabytes(std::uint64_t bytes);

}  // namespace kx::genai
