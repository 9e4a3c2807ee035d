/*
 * Writes a nanosecond count as short text, choosing the unit by size: a single unit below one
 * second, hours, minutes and seconds from there on. Integer arithmetic throughout keeps every
 * digit exact.
 */
#include "core/duration.h"

#include <fmt/format.h>

namespace kx {

namespace {

// "1.500" -> "1.5", "2.000" -> "2": the fraction carries no trailing zeros.
std::string withFraction(unsigned long long whole, unsigned long long fraction, int digits) {
  std::string text = std::to_string(whole);
  if (fraction == 0) return text;
  // Padding restores leading zeros: 1,050 ns splits into 1 and 50, which becomes "050", then "05",
  // giving "1.05µs" and not "1.5µs".
  std::string frac = fmt::format("{:0{}}", fraction, digits);
  while (frac.ends_with('0')) frac.pop_back();
  return text + "." + frac;
}

}  // namespace

std::string compactDuration(std::chrono::nanoseconds d) {
  long long ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  // Through unsigned so that the most negative value has a magnitude too.
  unsigned long long u = ns < 0 ? 0ULL - static_cast<unsigned long long>(ns) : static_cast<unsigned long long>(ns);
  if (u < 1'000) return sign + std::to_string(u) + "ns";
  if (u < 1'000'000) return sign + withFraction(u / 1'000, u % 1'000, 3) + "µs";
  if (u < 1'000'000'000) return sign + withFraction(u / 1'000'000, u % 1'000'000, 6) + "ms";
  unsigned long long seconds = u / 1'000'000'000, fraction = u % 1'000'000'000;
  unsigned long long hours = seconds / 3600, minutes = seconds / 60 % 60;
  std::string text = sign;
  if (hours > 0) text += std::to_string(hours) + "h";
  // Zero minutes are still written after hours: 3,600.5 seconds give "1h0m0.5s".
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  return text + withFraction(seconds % 60, fraction, 9) + "s";
}

}  // namespace kx
