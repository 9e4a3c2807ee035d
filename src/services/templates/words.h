#pragma once
// Words as captions and headlines see them: separated by runs of Unicode white space.

#include <string>
#include <string_view>
#include <vector>

namespace kx::templates {

bool isWhiteSpace(int codePoint);
// White space, and the characters a font draws nothing for: format characters (zero-width
// space and joiners, byte order mark, bidi controls, soft hyphen), variation selectors,
// the combining grapheme joiner and the Hangul fillers.
bool drawsNothing(int codePoint);
// Whether any character of valid UTF-8 text leaves ink in a frame.
bool hasVisibleCharacter(std::string_view text);
std::vector<std::string> splitWords(std::string_view text);

}  // namespace kx::templates
