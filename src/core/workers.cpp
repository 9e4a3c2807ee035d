/*
 * Runs tasks on detached threads or on the caller's own, counting both in one State that close and
 * waitIdle act on.
 */
#include "core/workers.h"

#include <exception>
#include <thread>

#include "core/panic.h"

namespace kx {

namespace {

// An exception leaving a detached thread would end the process, and in runHere it would skip leave
// and keep the count above zero.
void runReporting(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    reportPanic(e.what());
  } catch (...) {
    reportPanic("unknown exception");
  }
}

}  // namespace

bool WorkerGroup::State::enter() {
  // The check and the count share one lock, so once close returns, running can only fall.
  std::lock_guard lock(mutex);
  if (closed) return false;
  ++running;
  return true;
}

void WorkerGroup::State::leave() {
  std::lock_guard lock(mutex);
  if (--running == 0) idle.notify_all();
}

bool WorkerGroup::run(std::function<void()> task) {
  if (!state_->enter()) return false;
  std::thread([state = state_, task = std::move(task)] {
    runReporting(task);
    state->leave();
  }).detach();
  return true;
}

bool WorkerGroup::runHere(const std::function<void()>& task) {
  if (!state_->enter()) return false;
  runReporting(task);
  state_->leave();
  return true;
}

void WorkerGroup::close() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
}

// False means tasks were still running when the bound passed; they are not stopped.
bool WorkerGroup::waitIdle(std::chrono::milliseconds bound) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, bound, [this] { return state_->running == 0; });
}

int WorkerGroup::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

}  // namespace kx
