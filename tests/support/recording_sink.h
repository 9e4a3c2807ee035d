/*
 * Stores a copy of each event under a mutex, so services may deliver from their own threads while
 * a test reads; both readers return copies in order of delivery.
 */
#pragma once
// An event sink that keeps every event a service sends, with when it was sent.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.h"

namespace kx::test {

// The steady clock keeps the gaps between events unaffected by changes to the system time.
struct RecordedEvent {
  std::string name;
  OrderedJson payload;
  std::chrono::steady_clock::time_point at;
};

class RecordingSink : public EventSink {
 public:
  void deliver(std::string_view name, const OrderedJson& payload) override {
    std::lock_guard lock(mutex_);
    // Stamped under the lock, so times never decrease along the list.
    events_.push_back({std::string(name), payload, std::chrono::steady_clock::now()});
  }
  std::vector<RecordedEvent> named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const auto& e : events_) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  std::vector<RecordedEvent> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

}  // namespace kx::test
