#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The ffmpeg command line of an export around its staged list (inputs already pointing at
// the archived copies, the staged output last): progress on standard error first, the
// provenance metadata entry just before the output.
std::vector<std::string> exportCommandLine(const std::string& ffmpeg, const std::vector<std::string>& staged);

// A line of ffmpeg's error stream that can say why an export failed, cut to at most
// kMaxFailureLine bytes; nullopt for progress keys ("out_time_ms=…"), blank and indented
// lines (stream descriptions, "Last message repeated"), and the "Conversion failed!"
// that closes every failure.
inline constexpr size_t kMaxFailureLine = 400;
std::optional<std::string> failureLine(std::string_view line);

}  // namespace kx
