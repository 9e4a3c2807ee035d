#pragma once
// A desktop's dialogs that answer from a queue the test fills, keeping the last request.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "core/platform.h"

namespace kx::test {

class ScriptedDialogs final : public Dialogs {
 public:
  // nullopt answers like a cancelled dialog.
  void answer(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(path));
  }
  std::optional<std::string> openFile(const DialogRequest& request) override { return next(request); }
  std::optional<std::string> saveFile(const DialogRequest& request) override { return next(request); }
  std::optional<std::string> chooseFolder(const DialogRequest& request) override { return next(request); }
  DialogRequest lastRequest() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::optional<std::string> next(const DialogRequest& request) {
    std::lock_guard lock(mutex_);
    last_ = request;
    if (answers_.empty()) return std::nullopt;
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  mutable std::mutex mutex_;
  std::deque<std::optional<std::string>> answers_;
  DialogRequest last_;
};

}  // namespace kx::test
