/*
 * Lets one thread stop a long call that another is running. Each hold makes a stop source, builds
 * a Deadline on its token and registers the source under a mutex, where a cancel finds it and so
 * ends the deadline the call is watching. A Hold's destructor takes the registration back,
 * comparing the source itself so that it removes only its own. JobCancels also keeps a mark per
 * thread, which currentJob reads.
 */
#include "core/cancel.h"

#include <algorithm>
#include <condition_variable>

#include "core/text.h"

namespace kx {

std::chrono::milliseconds Deadline::remaining() const {
  // The cast drops fractions: 2.9 ms left gives 2, while 0.4 ms left or a time already past is
  // raised to 1.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

bool Deadline::waitUntil(Clock::time_point when) const {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate is never true and nothing notifies, so only the time or a stop request ends the
  // wait. With `when` 5 s away and the end 2 s away, it sleeps 2 s and returns false.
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
    // Swapped under one lock, so two callers cannot both displace the same source.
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

namespace {
thread_local const std::string* heldJob = nullptr;
const std::string kNoJob;
}  // namespace

JobCancels::Hold::Hold(JobCancels& owner, std::string job, std::shared_ptr<std::stop_source> source,
                       Deadline deadline)
    : owner_(&owner), job_(std::move(job)), source_(std::move(source)), deadline_(std::move(deadline)),
      outerJob_(heldJob) {
  // outerJob_ has already saved the previous mark, so nested holds give it back from the inside
  // out.
  heldJob = &job_;
}

// The thread's mark moves along: it points at the job id, which moved.
JobCancels::Hold::Hold(Hold&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), job_(std::move(other.job_)), source_(std::move(other.source_)),
      deadline_(std::move(other.deadline_)), outerJob_(other.outerJob_) {
  if (heldJob == &other.job_) heldJob = &job_;
}

JobCancels::Hold::~Hold() {
  if (!owner_) return;
  if (heldJob == &job_) heldJob = outerJob_;
  owner_->release(job_, source_);
}

Result<JobCancels::Hold> JobCancels::hold(std::string job, std::chrono::milliseconds limit) {
  auto source = std::make_shared<std::stop_source>();
  Deadline deadline(source->get_token(), Deadline::Clock::now() + limit);
  {
    std::lock_guard lock(mu_);
    // Checked under the same lock as the insertion, so two starts with one id cannot both pass.
    // Empty ids skip the check and may repeat.
    if (!job.empty() && std::ranges::any_of(running_, [&](const Entry& e) { return e.job == job; })) {
      return failf(ErrorCode::unavailable, "job {} is already running", echoed(job));
    }
    running_.push_back({job, source});
  }
  return Hold(*this, std::move(job), std::move(source), std::move(deadline));
}

bool JobCancels::cancel(const std::string& job) {
  std::shared_ptr<std::stop_source> source;
  {
    std::lock_guard lock(mu_);
    auto it = std::ranges::find_if(running_, [&](const Entry& e) { return !job.empty() && e.job == job; });
    if (it == running_.end()) return false;
    source = it->source;
  }
  // Outside the lock: a callback of the stopped call may come back for it.
  source->request_stop();
  return true;
}

void JobCancels::cancelAll() {
  std::vector<Entry> all;
  {
    std::lock_guard lock(mu_);
    // Copied so that the lock is free while callbacks run, and a release can shrink running_
    // without disturbing the loop.
    all = running_;
  }
  for (auto& entry : all) entry.source->request_stop();
}

void JobCancels::release(const std::string& job, const std::shared_ptr<std::stop_source>& source) {
  std::lock_guard lock(mu_);
  // Entries with an empty id share it, so only the source tells them apart.
  std::erase_if(running_, [&](const Entry& e) { return e.job == job && e.source == source; });
}

const std::string& JobCancels::currentJob() { return heldJob ? *heldJob : kNoJob; }

}  // namespace kx
