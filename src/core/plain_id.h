#pragma once
// Names a server hands out that this program puts into request paths and log lines (task
// ids, operation names). A name outside these shapes could climb out of its path ("..")
// or start a log line of its own, so it is refused rather than escaped.

#include <string_view>

namespace kx {

// Letters, digits, '-', '_' and '.'; not empty.
bool plainId(std::string_view id);

// Plain ids joined by '/' ("models/veo-3.1/operations/abc"), none of them "." or "..".
bool plainPath(std::string_view path);

}  // namespace kx
