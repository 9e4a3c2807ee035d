#pragma once
// The desktop opener as tests see it: it records every target it was handed and, when
// told to, answers the way an opener that cannot start does.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"

namespace kx::test {

class RecordingOpener final : public Opener {
 public:
  Result<void> open(const std::string& target) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(target);
    if (startError_) return fail(*startError_);
    return {};
  }
  void failWith(std::string message) {
    std::lock_guard lock(mutex_);
    startError_ = std::move(message);
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> startError_;
};

}  // namespace kx::test
