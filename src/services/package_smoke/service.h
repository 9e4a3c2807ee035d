#pragma once
// PackageSmokeService: started with "--package-smoke MARKER", the program checks itself
// once the page has loaded, writes what it found to MARKER and ends. Without the option
// it does nothing at all.
//
// The run proves that a packaged build (`make package`) starts, loads its page, finds the
// FFmpeg shipped beside it and can encode and probe a clip (self_test.h); it ends with
// status 0 whether the test passed or not, since the marker (marker.h) is the result. It
// is the last service in the wiring's list, and the page's start-up calls Ready. The end
// goes through AppControl (core/platform.h): the shell quits its main loop, so the
// ordinary shutdown runs; the devhost sends itself SIGTERM. tests/shell/package_smoke.test.cpp
// runs the real packaged program under Xvfb.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/page_methods.h"
#include "core/platform.h"
#include "core/service.h"
#include "services/ffmpeg/service.h"
#include "services/package_smoke/self_test.h"

namespace kx {

struct PackageSmokeSettings {
  std::string marker;  // empty: the self-test is off
  // The running program when unset.
  std::optional<std::string> programPath;
  smoke::SelfTestLimits limits;
  std::chrono::milliseconds exitDelay{250};
};

class PackageSmokeService final : public Service {
 public:
  // `control` ends the run after the test; without one the process exits 0 directly.
  PackageSmokeService(std::shared_ptr<FFmpegService> ffmpeg, PackageSmokeSettings settings,
                      std::shared_ptr<AppControl> control);

  static constexpr std::string_view kPageName = "PackageSmokeService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"Ready", &PackageSmokeService::Ready}};
  }
  void bindMethods(MethodTable& methods) override;
  // Stops a test still running: its command is killed and the marker says so.
  void shutdown() override;

  [[nodiscard]] bool Enabled() const { return !settings_.marker.empty(); }
  // Called by the page once it has mounted. With the self-test on: runs it, writes the
  // marker, schedules the end of the program and returns the test's error.
  Result<void> Ready();

 private:
  void scheduleExit();

  std::shared_ptr<FFmpegService> ffmpeg_;
  PackageSmokeSettings settings_;
  std::shared_ptr<AppControl> control_;
  std::stop_source shutdown_;
  // One test at a time, so a marker is always one run's.
  std::mutex running_;
  std::jthread exitTimer_;
};

}  // namespace kx
