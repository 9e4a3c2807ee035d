#include "services/updater.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/log.h"

namespace kx {

using namespace std::chrono_literals;

UpdaterService::UpdaterService(std::string version) : version_(std::move(version)) {}

void UpdaterService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<void> UpdaterService::startup() {
  if (version_ == "dev") {
    log::line("[Updater] Running in dev mode, skipping update checks");
    return {};
  }
  std::unique_lock lock(mutex_);
  loop_ = std::jthread([this](std::stop_token stop) { loop(std::move(stop)); });
  return {};
}

void UpdaterService::shutdown() {
  // Joined when `ending` leaves scope, outside the lock, which a running check takes.
  std::jthread ending;
  std::unique_lock lock(mutex_);
  loop_.request_stop();
  ending = std::move(loop_);
}

void UpdaterService::loop(std::stop_token stop) {
  std::mutex waitMutex;
  std::condition_variable_any wake;
  std::unique_lock lock(waitMutex);
  // True when the time passed, false when the loop was told to stop.
  auto wait = [&](auto duration) {
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
  };
  // A failed check only waits for the next one; it is kept for GetLastError and the log.
  auto check = [this] {
    if (auto checked = CheckForUpdate(); !checked) {
      log::linef("[Updater] Update check failed: {}", checked.error().message);
      std::unique_lock lastErrorLock(mutex_);
      lastError_ = checked.error().message;
    }
  };
  if (!wait(10s)) return;
  check();
  while (wait(6h)) check();
}

Result<std::string> UpdaterService::GetCurrentVersion() { return version_; }

Result<std::string> UpdaterService::GetState() {
  std::shared_lock lock(mutex_);
  return state_;
}

Result<OrderedJson> UpdaterService::GetUpdateInfo() { return OrderedJson(nullptr); }

Result<std::string> UpdaterService::GetLastError() {
  std::shared_lock lock(mutex_);
  return lastError_;
}

Result<OrderedJson> UpdaterService::CheckForUpdate() {
  std::unique_lock lock(mutex_);
  state_ = "idle";
  return OrderedJson(nullptr);
}

Result<void> UpdaterService::DownloadAndApply() { return fail("no update available"); }

bool UpdaterService::loopRunning() {
  std::shared_lock lock(mutex_);
  return loop_.joinable();
}

}  // namespace kx
