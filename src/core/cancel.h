#pragma once
// The cancel slot: each generating call makes one deadline for its whole network work and
// stores its handle here, replacing whatever was there; CancelGeneration triggers the
// stored handle, which ends that call's pending request or wait at once.

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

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
        : slot_(std::exchange(other.slot_, nullptr)), source_(std::move(other.source_)), deadline_(other.deadline_) {}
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

}  // namespace kx
