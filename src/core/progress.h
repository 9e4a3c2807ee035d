#pragma once
// The payload of a generation's progress event ("genai:progress", "runway:progress").

#include <string_view>

#include "core/page_events.h"

namespace kx {

// A whole percent is written as an integer, as the fixed steps of every table are.
GenerationProgress generationProgress(std::string_view status, double percent, bool done);

}  // namespace kx
