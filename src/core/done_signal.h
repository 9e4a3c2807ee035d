#pragma once
// A one-shot signal: fires once, and every waiter, earlier or later, is released.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

namespace kx {

class DoneSignal {
 public:
  void fire() {
    {
      std::lock_guard lock(mutex_);
      fired_ = true;
    }
    cv_.notify_all();
  }
  [[nodiscard]] bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }
  // False when the token fired first.
  bool wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return cv_.wait(lock, std::move(stop), [&] { return fired_; });
  }
  // False when the time came first.
  bool waitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    return cv_.wait_until(lock, until, [&] { return fired_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool fired_ = false;
};

}  // namespace kx
