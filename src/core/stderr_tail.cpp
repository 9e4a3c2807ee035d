#include "core/stderr_tail.h"

namespace kx {

std::string_view cutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Back off continuation bytes (10xxxxxx) to the start of the sequence they belong to.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void StderrTail::add(std::string_view line) {
  line = cutUtf8(line, maxBytes_);
  while (!lines_.empty() && bytes_ + line.size() > maxBytes_) {
    bytes_ -= lines_.front().size();
    lines_.pop_front();
  }
  lines_.emplace_back(line);
  bytes_ += line.size();
}

std::string StderrTail::text() const {
  std::string joined;
  joined.reserve(bytes_ + lines_.size());
  for (const auto& line : lines_) {
    joined.append(line);
    joined.push_back('\n');
  }
  return joined;
}

}  // namespace kx
