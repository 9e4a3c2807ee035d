#include "core/cancel.h"

#include <algorithm>
#include <condition_variable>

namespace kx {

std::chrono::milliseconds Deadline::remaining() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

bool Deadline::waitUntil(Clock::time_point when) const {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_until(lock, stop_, std::min(when, end_), [] { return false; });
  return !over();
}

CancelSlot::Hold::~Hold() {
  if (!slot_) return;
  std::lock_guard lock(slot_->mu_);
  if (slot_->current_ == source_) slot_->current_.reset();
}

CancelSlot::Hold CancelSlot::hold(std::chrono::milliseconds limit) {
  auto source = std::make_shared<std::stop_source>();
  Deadline deadline(source->get_token(), Deadline::Clock::now() + limit);
  {
    std::lock_guard lock(mu_);
    current_ = source;
  }
  return Hold(*this, std::move(source), std::move(deadline));
}

CancelSlot::Hold CancelSlot::replace(std::chrono::milliseconds limit) {
  auto source = std::make_shared<std::stop_source>();
  Deadline deadline(source->get_token(), Deadline::Clock::now() + limit);
  std::shared_ptr<std::stop_source> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(current_, source);
  }
  // Outside the lock, like the other stop requests here: a callback of the earlier call
  // may take the slot again.
  if (previous) previous->request_stop();
  return Hold(*this, std::move(source), std::move(deadline));
}

void CancelSlot::cancel() {
  std::lock_guard lock(mu_);
  if (current_) {
    current_->request_stop();
    current_.reset();
  }
}

}  // namespace kx
