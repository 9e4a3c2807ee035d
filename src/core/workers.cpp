#include "core/workers.h"

#include <exception>
#include <thread>

#include "core/panic.h"

namespace kx {

void WorkerGroup::run(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  std::thread([this, task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      reportPanic(e.what());
    } catch (...) {
      reportPanic("unknown exception");
    }
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }).detach();
}

bool WorkerGroup::waitIdle(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, bound, [this] { return running_ == 0; });
}

int WorkerGroup::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace kx
