#pragma once
// Formatting helpers for messages whose exact wording is fixed.

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// Decodes the UTF-8 sequence at s[i] and sets length to the bytes it takes; an invalid or
// cut-off sequence gives -1 with length 1, so a caller always moves forward.
int decodeUtf8(std::string_view s, size_t i, size_t& length);

// Whether `text` ends in `ending`, ASCII letters compared without regard to case
// (file extensions: "IMG_0001.JPG" is a ".jpg").
bool endsWithIgnoringCase(std::string_view text, std::string_view ending);

// `text` without the ASCII white space (space, tab, CR, LF, VT, FF) at either end: for
// program output and dialog filters, which are ASCII where it matters. Words a person
// typed use the Unicode-aware trim of the timed words instead.
std::string_view trimAsciiSpace(std::string_view text);

// The most of an outside value a message echoes: a 32 MB path sent by a hostile page must
// not come back whole in the error, the log and the reply.
inline constexpr size_t kMaxEchoedChars = 200;

// A string in double quotes with Go-style escapes (what "%q" prints in the messages); past
// kMaxEchoedChars characters it is cut and "..." follows the closing quote.
std::string quote(std::string_view s);

// `s` itself, or its first kMaxEchoedChars characters and "..." (unquoted, for the places
// that name a path bare: "open /p: no such file or directory").
std::string echoed(std::string_view s);

}  // namespace kx
