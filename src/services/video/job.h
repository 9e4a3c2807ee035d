#pragma once

#include <string>
#include <vector>

namespace kx {

// The ffmpeg command line of an export around its staged list (inputs already pointing at
// the archived copies, the staged output last): progress on standard error first, the
// provenance metadata entry just before the output.
std::vector<std::string> exportCommandLine(const std::string& ffmpeg, const std::vector<std::string>& staged);

}  // namespace kx
