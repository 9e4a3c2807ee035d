#pragma once
// The installed font that draws a code point the embedded Inter lacks, chosen by fontconfig
// as the desktop would choose it: sans-serif first, colour faces for emoji.

#include <optional>
#include <string>

namespace kx::templates {

struct FontSource {
  std::string file;
  int index = 0;  // the face within a collection
  bool operator==(const FontSource&) const = default;
};

// Nothing when no installed font has the code point. Answers are remembered for the
// life of the process; safe to call from any thread.
std::optional<FontSource> fallbackFont(char32_t codePoint, bool bold);

// Emoji that ask for a picture rather than a black-and-white sign.
bool prefersColour(char32_t codePoint);

}  // namespace kx::templates
