/*
 * Runs the self-test when a marker path is set, writes the findings and leaves a timer thread to
 * end the program. Ready holds its lock through all of this, so a second call waits for the first.
 * Neither a failed test nor a failed marker write keeps the exit from being scheduled.
 */
#include "services/package_smoke/service.h"

#include <condition_variable>
#include <cstdlib>

#include "core/files.h"
#include "core/log.h"
#include "services/ffmpeg/locate.h"

namespace kx {

PackageSmokeService::PackageSmokeService(std::shared_ptr<FFmpegService> ffmpeg, PackageSmokeSettings settings,
                                         std::shared_ptr<AppControl> control)
    : ffmpeg_(std::move(ffmpeg)), settings_(std::move(settings)), control_(std::move(control)) {}

void PackageSmokeService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

// The stop source cannot be reset, so a Ready that starts its test after this gets a token already
// stopped.
void PackageSmokeService::shutdown() { shutdown_.request_stop(); }

Result<void> PackageSmokeService::Ready() {
  if (!Enabled()) return {};
  std::lock_guard lock(running_);
  auto findings = smoke::initialFindings();
  auto passed = smoke::runSelfTest(
      smoke::SelfTest{.ffmpeg = *ffmpeg_,
                      .programPath = settings_.programPath.value_or(ffmpeg::runningProgramPath()),
                      .limits = settings_.limits,
                      .stop = shutdown_.get_token()},
      findings);
  if (!passed) findings.error = passed.error().message;
  findings.ok = passed.has_value();
  if (auto written = replaceFileAtomic(settings_.marker, smoke::encodeMarker(findings), 0644); !written) {
    log::linef("[smoke] could not write marker {}: {}", settings_.marker, written.error().message);
  }
  scheduleExit();
  return passed;
}

// The delay lets the page's call get its answer before the window goes away.
void PackageSmokeService::scheduleExit() {
  // Delay and control are captured by value, so the thread does not reach into the service.
  // Assigning over a running jthread stops and joins the earlier timer first.
  exitTimer_ = std::jthread([delay = settings_.exitDelay, control = control_](const std::stop_token& dropped) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, dropped, delay, [] { return false; });
    // Destroying the service also requests this stop, and the thread then returns without ending
    // the program.
    if (dropped.stop_requested()) return;
    if (!control) std::exit(0);
    control->quit();
  });
}

}  // namespace kx
