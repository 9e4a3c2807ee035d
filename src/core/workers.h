#pragma once
// Page calls may block for minutes (exports, renders, generations), so each runs on a
// thread of its own. The group counts them so shutdown can wait for them, within a bound.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kx {

class WorkerGroup {
 public:
  void run(std::function<void()> task);
  // True when every task finished within the bound.
  bool waitIdle(std::chrono::milliseconds bound);
  [[nodiscard]] int running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace kx
