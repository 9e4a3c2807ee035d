#pragma once
// One job at a time for a service's long task (an export, a render, a generation): the
// job holds the slot while it runs, a second one is refused, cancelling fires the running
// job's stop token, and once the service closes the slot is refused for good and the
// running job is stopped.

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/result.h"

namespace kx {

// What a refused claim answers, in the words of the service that owns the slot.
struct JobRefusals {
  std::string busy;     // another job holds the slot
  std::string closing;  // the service is closing
};

class JobSlot {
 public:
  // The running job's hold on the slot. Leaving scope fires its token, so nothing the job
  // started outlives it, and frees the slot.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

    [[nodiscard]] std::stop_token token() const { return stop_.get_token(); }

   private:
    friend class JobSlot;
    Claim(JobSlot& slot, std::stop_source stop) : slot_(&slot), stop_(std::move(stop)) {}

    JobSlot* slot_;
    std::stop_source stop_;
  };

  explicit JobSlot(JobRefusals refusals) : refusals_(std::move(refusals)) {}
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;

  // Fails with refusals.closing once closed, else with refusals.busy while a claim lives.
  Result<Claim> claim();
  [[nodiscard]] bool closing() const;
  // Fires the running job's token; nothing when the slot is free.
  void cancel();
  // Refuses every later claim and cancels the running job.
  void close();

 private:
  void release();

  const JobRefusals refusals_;
  mutable std::mutex mutex_;  // guards the two below; never held while calling out
  std::optional<std::stop_source> running_;
  bool closing_ = false;
};

}  // namespace kx
