#pragma once
// Long-running operations kept in memory: each answers its polls through the function
// its family gave it, with the poll's number (from 1).

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kx::fakeapi {

struct Reply;

class Operations {
 public:
  using Poll = std::function<Reply(int pollNumber)>;

  // Returns the operation's name: "<prefix>/operations/<id>".
  std::string create(const std::string& prefix, Poll poll);
  // The answer to one poll; nothing when no operation has that name.
  std::optional<Reply> poll(const std::string& name);
  // Polls an operation has had.
  int polls(const std::string& name) const;
  void clear();

 private:
  struct Entry {
    Poll poll;
    int polls = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  int next_ = 1;
};

}  // namespace kx::fakeapi
