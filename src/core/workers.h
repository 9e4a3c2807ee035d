#pragma once
// Page calls may block for minutes (exports, renders, generations), so each runs on a
// thread of its own. The group counts them so shutdown can wait for them, within a bound,
// and once closed it takes no more: no call starts while the services are stopping.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kx {

class WorkerGroup {
 public:
  // Runs `task` on a thread of its own. False, and `task` not run, once closed.
  bool run(std::function<void()> task);
  // Runs `task` on the calling thread, counted like the others: for a transport that
  // already gives each request a thread. False, and `task` not run, once closed.
  bool runHere(const std::function<void()>& task);
  // Refuses every later task; those running go on.
  void close();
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
    bool closed = false;
    bool enter();
    void leave();
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kx
