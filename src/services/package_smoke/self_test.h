#pragma once
// The package self-test itself: is the FFmpeg beside the program the one found, and can
// it encode a short clip that ffprobe reads back.

#include <chrono>
#include <stop_token>
#include <string>

#include "core/result.h"
#include "services/ffmpeg/service.h"
#include "services/package_smoke/marker.h"

namespace kx::smoke {

struct SelfTestLimits {
  // Detection's own limit (60 s) and a margin, so a detection that times out is seen
  // ending rather than taken for one that hangs.
  std::chrono::milliseconds detection{65'000};
  // Shared by every command after detection.
  std::chrono::milliseconds commands{120'000};
};

struct SelfTest {
  const FFmpegService& ffmpeg;
  std::string programPath;  // the running program's full path; "" when unknown
  SelfTestLimits limits;
  std::stop_token stop;  // kills a running command and ends the wait for detection
};

// Runs the steps in order; the first failure ends the test and is returned. `findings`
// gains each key as its step is reached, so a failed test still says how far it got.
Result<void> runSelfTest(const SelfTest& test, Findings& findings);

}  // namespace kx::smoke
