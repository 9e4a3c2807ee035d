/*
 * Words the two texts shown when detection runs out of time: a readable message and a terser
 * detail that quotes the raw phase.
 */
#include "services/ffmpeg/status.h"

#include <fmt/format.h>

#include "core/duration.h"
#include "core/text.h"

namespace kx::ffmpeg {

std::pair<std::string, std::string> timeoutTexts(std::chrono::nanoseconds limit, std::string_view phase) {
  // A phase without a case here, such as "starting", reads as "starting up"; the detail still
  // names it.
  std::string_view activity = phase == "locating-packaged" ? "looking for the bundled FFmpeg"
                              : phase == "searching-path"  ? "searching PATH"
                              : phase == "probing-encoders" ? "listing FFmpeg encoders"
                                                            : "starting up";
  std::string after = compactDuration(limit);
  return {fmt::format("FFmpeg detection timed out after {} while {}", after, activity),
          fmt::format("timed out after {} during {}", after, quote(phase))};
}

}  // namespace kx::ffmpeg
