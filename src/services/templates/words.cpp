/*
 * Classifies code points, and finds visible text or words in UTF-8 with those tests. Both text
 * walks decode one character at a time and step by its length, so a cut never falls inside a
 * multi-byte character.
 */
#include "services/templates/words.h"

#include "core/text.h"

namespace kx::templates {

// U+200B (zero-width space) is absent: it draws nothing, yet does not split a word.
bool isWhiteSpace(int c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool drawsNothing(int c) {
  struct Range {
    int first, last;
  };
  // Unicode's format characters (general category Cf) and the few others that stand for
  // no glyph of their own.
  static constexpr Range kInvisible[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x180B, 0x180F},
      {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0x3164, 0x3164},
      {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
  };
  // The table holds no white space: U+2028, between its 200B–200F and 202A–202E ranges, is caught
  // only here.
  if (isWhiteSpace(c)) return true;
  for (const Range& r : kInvisible) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

bool hasVisibleCharacter(std::string_view text) {
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    if (!drawsNothing(decodeUtf8(text, i, length))) return true;
  }
  return false;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  // Byte offset where the open word began; npos while between words.
  size_t start = std::string_view::npos;
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    bool space = isWhiteSpace(decodeUtf8(text, i, length));
    // Only the first space of a run closes a word, so "a  b" gives no empty word between "a" and
    // "b".
    if (space && start != std::string_view::npos) {
      words.emplace_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
  }
  // A word that runs to the end has no space after it to close it.
  if (start != std::string_view::npos) words.emplace_back(text.substr(start));
  return words;
}

}  // namespace kx::templates
