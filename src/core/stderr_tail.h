#pragma once
// The end of a child's error stream, kept within a byte bound while the stream is drained:
// what a failure message quotes, without holding a long run's whole output.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kx {

class StderrTail {
 public:
  explicit StderrTail(size_t maxBytes) : maxBytes_(maxBytes) {}

  // A line longer than the bound keeps only its first maxBytes bytes (cut where a UTF-8
  // sequence starts); older lines go as newer ones need their room.
  void add(std::string_view line);

  [[nodiscard]] const std::deque<std::string>& lines() const { return lines_; }
  // The kept lines, oldest first, each followed by a line feed.
  [[nodiscard]] std::string text() const;

 private:
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::deque<std::string> lines_;
};

// `text` cut to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, size_t maxBytes);

}  // namespace kx
