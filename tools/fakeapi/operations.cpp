/*
 * Maps an operation's name to a callback and a poll count, both guarded by one mutex that is
 * released before the callback runs.
 */
#include "operations.h"

#include "fake_api.h"

namespace kx::fakeapi {

std::string Operations::create(const std::string& prefix, Poll poll) {
  std::lock_guard lock(mutex_);
  std::string name = prefix + "/operations/op" + std::to_string(next_++);
  entries_[name] = Entry{std::move(poll), 0};
  return name;
}

std::optional<Reply> Operations::poll(const std::string& name) {
  Poll poll;
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    number = ++it->second.polls;
    poll = it->second.poll;
  }
  // Works on a copy outside the lock, so the callback may call back into this class without
  // deadlock and clear() cannot destroy it mid-call.
  return poll(number);
}

int Operations::polls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  return it == entries_.end() ? 0 : it->second.polls;
}

void Operations::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace kx::fakeapi
