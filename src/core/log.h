#pragma once
// One log for the whole process: each line goes whole to standard error and then to the
// log file (when one is open), prefixed with the local date and time.

#include <string_view>

#include <fmt/format.h>

namespace kx::log {

// Takes ownership of an open, append-mode descriptor; -1 detaches the file.
void attachFile(int fd);

// The line prefix "YYYY/MM/DD HH:MM:SS " for the given Unix time, local zone.
std::string timestampPrefix(long long unixSeconds);

void line(std::string_view message);

template <typename... Args>
void linef(fmt::format_string<Args...> format, Args&&... args) {
  line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace kx::log
