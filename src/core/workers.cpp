#include "core/workers.h"

#include <exception>
#include <thread>

#include "core/panic.h"

namespace kx {

void WorkerGroup::run(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->running;
  }
  std::thread([state = state_, task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      reportPanic(e.what());
    } catch (...) {
      reportPanic("unknown exception");
    }
    std::lock_guard lock(state->mutex);
    if (--state->running == 0) state->idle.notify_all();
  }).detach();
}

bool WorkerGroup::waitIdle(std::chrono::milliseconds bound) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, bound, [this] { return state_->running == 0; });
}

int WorkerGroup::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

}  // namespace kx
