/*
 * Lends one slot to one job at a time, each claim sharing its stop state with running_ so that
 * cancel() and close() reach the job holding it.
 */
#include "core/job_slot.h"

namespace kx {

JobSlot::Claim::Claim(Claim&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), stop_(std::move(other.stop_)) {}

JobSlot::Claim::~Claim() {
  if (!slot_) return;
  // Fired before release(), so a stop callback that tries to claim here cannot get the slot.
  stop_.request_stop();
  slot_->release();
}

Result<JobSlot::Claim> JobSlot::claim() {
  std::lock_guard lock(mutex_);
  if (closing_) return fail(refusals_.closing);
  if (running_) return fail(ErrorCode::unavailable, refusals_.busy);
  running_.emplace();
  return Claim(*this, *running_);
}

bool JobSlot::closing() const {
  std::lock_guard lock(mutex_);
  return closing_;
}

void JobSlot::cancel() {
  std::optional<std::stop_source> running;
  {
    std::lock_guard lock(mutex_);
    running = running_;
  }
  // Outside the lock: stop callbacks run here, and one that claimed again must not deadlock.
  if (running) running->request_stop();
}

void JobSlot::close() {
  {
    std::lock_guard lock(mutex_);
    // Set before cancelling, so no new job can slip in between.
    closing_ = true;
  }
  cancel();
}

void JobSlot::release() {
  std::lock_guard lock(mutex_);
  running_.reset();
}

}  // namespace kx
