#pragma once
// Formatting helpers for messages whose exact wording is fixed.

#include <string>
#include <string_view>

namespace kx {

// A string in double quotes with Go-style escapes (what "%q" prints in the messages).
std::string quote(std::string_view s);

}  // namespace kx
