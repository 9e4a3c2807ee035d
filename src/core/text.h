#pragma once
// Formatting helpers for messages whose exact wording is fixed.

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// Decodes the UTF-8 sequence at s[i] and sets length to the bytes it takes; an invalid or
// cut-off sequence gives -1 with length 1, so a caller always moves forward.
int decodeUtf8(std::string_view s, size_t i, size_t& length);

// A string in double quotes with Go-style escapes (what "%q" prints in the messages).
std::string quote(std::string_view s);

}  // namespace kx
