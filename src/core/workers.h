#pragma once
// Page calls may block for minutes (exports, renders, generations), so each runs on a
// thread of its own. The group counts them so shutdown can wait for them, within a bound.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kx {

class WorkerGroup {
 public:
  void run(std::function<void()> task);
  // True when every task finished within the bound.
  bool waitIdle(std::chrono::milliseconds bound);
  [[nodiscard]] int running() const;

 private:
  // Shared with the threads: a call that outlives the group (past the shutdown bound)
  // must still find the counter it decrements.
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kx
