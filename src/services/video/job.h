#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The ffmpeg command line of an export around its staged list (inputs already pointing at
// the archived copies, the staged output last): progress on standard error first, the
// provenance metadata entry just before the output.
std::vector<std::string> exportCommandLine(const std::string& ffmpeg, const std::vector<std::string>& staged);

// What a failed export quotes from the end of ffmpeg's error stream that its job keeps (the
// last 16 KiB), cut to kMaxFailureLine bytes: the last line that reads as an error ("Error
// closing file …: No space left on device"), else the last message at all. Progress keys ("out_time_ms=…"), blank and indented lines
// ("Last message repeated"), and the "Conversion failed!" that closes every failure are
// never it; encoders' closing statistics only when nothing else was said.
inline constexpr size_t kMaxFailureLine = 400;
class FailureReason {
 public:
  void add(std::string_view line);
  [[nodiscard]] std::optional<std::string> text() const;

 private:
  std::optional<std::string> lastError_, lastMessage_;
};

}  // namespace kx
