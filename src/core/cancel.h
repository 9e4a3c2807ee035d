#pragma once
// Deadlines a call can be stopped by. A long call makes one deadline for its whole work and
// registers its handle: under the job id the page named it by (JobCancels, so Cancel stops
// that call and no other), or in a slot where the latest call replaces the one before
// (CancelSlot, the preview frames).

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kx {

// A cancellable deadline: ends when cancelled or when its time is up.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  Deadline(std::stop_token stop, Clock::time_point end) : stop_(std::move(stop)), end_(end) {}

  [[nodiscard]] const std::stop_token& token() const { return stop_; }
  [[nodiscard]] bool cancelled() const { return stop_.stop_requested(); }
  [[nodiscard]] bool expired() const { return Clock::now() >= end_; }
  [[nodiscard]] bool over() const { return cancelled() || expired(); }
  // What is left, at least 1 ms (a zero timeout would mean none to the HTTP client).
  [[nodiscard]] std::chrono::milliseconds remaining() const;
  // Waits until `when` or the deadline's end, whichever comes first; false when the
  // deadline ended (cancelled or expired).
  bool waitUntil(Clock::time_point when) const;

 private:
  std::stop_token stop_;
  Clock::time_point end_;
};

class CancelSlot {
 public:
  // Holds the slot for one call; leaving it clears the slot, unless a later call has
  // taken it since.
  class Hold {
   public:
    Hold(CancelSlot& slot, std::shared_ptr<std::stop_source> source, Deadline deadline)
        : slot_(&slot), source_(std::move(source)), deadline_(std::move(deadline)) {}
    Hold(Hold&& other) noexcept
        : slot_(std::exchange(other.slot_, nullptr)), source_(std::move(other.source_)), deadline_(std::move(other.deadline_)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();
    [[nodiscard]] const Deadline& deadline() const { return deadline_; }

   private:
    CancelSlot* slot_;
    std::shared_ptr<std::stop_source> source_;
    Deadline deadline_;
  };

  // A deadline of `limit` from now, its handle stored in the slot.
  Hold hold(std::chrono::milliseconds limit);
  // The same, and the call that held the slot until now is cancelled in the same step, so
  // of two calls that overlap only the later one runs on.
  Hold replace(std::chrono::milliseconds limit);
  // Triggers the stored handle and empties the slot; nothing when it is empty.
  void cancel();

 private:
  std::mutex mu_;
  std::shared_ptr<std::stop_source> current_;
};

// Long calls the page stops by name. Each registers under the job id the page gave it and
// Cancel names that id, so two calls on one provider (the AI studio and a refine panel)
// stop independently, and a late answer of one never passes for the other's.
class JobCancels {
 public:
  // Holds `job` for one call; leaving it frees the id. While it is held on the thread
  // that took it, currentJob() there names it, so what the call reports (its events) can
  // say whose it is without every reporter being handed the id. A hold stays on the
  // thread that took it.
  class Hold {
   public:
    Hold(JobCancels& owner, std::string job, std::shared_ptr<std::stop_source> source, Deadline deadline);
    Hold(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();
    [[nodiscard]] const Deadline& deadline() const { return deadline_; }
    // Ends the deadline from its owner's side (a caller with a stop signal of its own).
    void stop() { source_->request_stop(); }

   private:
    JobCancels* owner_;
    std::string job_;
    std::shared_ptr<std::stop_source> source_;
    Deadline deadline_;
    const std::string* outerJob_;  // what currentJob() named before, given back on leaving
  };

  // A deadline of `limit` from now, stoppable as `job`. Refused ("busy") while a call
  // holds the same id: a second start must not take the first one's name. An empty id
  // is a call nobody can name (the backend's own), stopped only by cancelAll.
  Result<Hold> hold(std::string job, std::chrono::milliseconds limit);
  // Stops the call holding `job`; false when none does (it ended, or never started).
  bool cancel(const std::string& job);
  // Shutdown: every call stops.
  void cancelAll();

  // The job the current thread's innermost hold names; empty outside one.
  [[nodiscard]] static const std::string& currentJob();

 private:
  struct Entry {
    std::string job;
    std::shared_ptr<std::stop_source> source;
  };
  void release(const std::string& job, const std::shared_ptr<std::stop_source>& source);

  std::mutex mu_;
  std::vector<Entry> running_;
};

}  // namespace kx
