#pragma once
// What the render job reads from ffmpeg's progress output ("-progress pipe:2"): the frame
// counter, and the "template:progress" payload it becomes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/page_events.h"

namespace kx::templates {

// The number of the first "frame=" in the line that has digits after it (white space
// between them allowed). Digits beyond int64 saturate: ffmpeg never counts that far, and
// a garbled line must not wrap into a negative frame.
std::optional<int64_t> reportedFrame(std::string_view line);

// {"stage":"rendering","progress":min(1, rendered/total),"rendered":…,"total":…}
TemplateProgress progressPayload(int64_t rendered, int64_t total);

}  // namespace kx::templates
