#pragma once
// Durations in the compact form the messages of this system use: "1m0s", "1.5s",
// "300ms", "2h0m0s".

#include <chrono>
#include <string>

namespace kx {

std::string compactDuration(std::chrono::nanoseconds d);

}  // namespace kx
