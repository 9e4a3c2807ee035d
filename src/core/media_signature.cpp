/*
 * Matches a file's leading bytes against fixed signatures, with the length checked before any
 * substr, which throws when its offset lies past the end.
 */
#include "core/media_signature.h"

namespace kx {

std::optional<ImageKind> imageKindOf(std::string_view start) {
  using namespace std::string_view_literals;
  if (start.starts_with("\x89PNG\r\n\x1a\n"sv)) return ImageKind{"png", "image/png"};
  if (start.starts_with("\xff\xd8\xff"sv)) return ImageKind{"jpg", "image/jpeg"};
  // RIFF also opens WAV files, so the form name at offset 8 decides.
  if (start.size() >= 12 && start.starts_with("RIFF"sv) && start.substr(8, 4) == "WEBP"sv) {
    return ImageKind{"webp", "image/webp"};
  }
  return std::nullopt;
}

bool looksLikeVideo(std::string_view start) {
  using namespace std::string_view_literals;
  return (start.size() >= 8 && start.substr(4, 4) == "ftyp"sv) || start.starts_with("\x1a\x45\xdf\xa3"sv);
}

}  // namespace kx
