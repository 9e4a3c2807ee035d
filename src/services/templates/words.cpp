#include "services/templates/words.h"

#include "core/text.h"

namespace kx::templates {

bool isWhiteSpace(int c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t start = std::string_view::npos;
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    bool space = isWhiteSpace(decodeUtf8(text, i, length));
    if (space && start != std::string_view::npos) {
      words.emplace_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
  }
  if (start != std::string_view::npos) words.emplace_back(text.substr(start));
  return words;
}

}  // namespace kx::templates
