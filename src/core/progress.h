#pragma once
// The payload of a generation's progress event ("genai:progress", "runway:progress"):
// {"status", "percent", "done"}, a whole percent written as an integer.

#include <string_view>

#include "core/json.h"

namespace kx {

OrderedJson progressPayload(std::string_view status, double percent, bool done);

}  // namespace kx
