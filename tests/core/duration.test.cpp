/*
 * Pins the text compactDuration gives, from zero and single nanoseconds up to hours and a negative
 * span.
 */
#include <gtest/gtest.h>

#include "core/duration.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

TEST(CompactDuration, WritesTheLargestUnitsWithoutTrailingZeros) {
  // From a minute up the smaller units stay even at zero: 3600s is 1h0m0s, and 90500ms is 1m30.5s.
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {0ns, "0s"},          {1ns, "1ns"},       {1500ns, "1.5µs"},     {300ms, "300ms"},
      {1500us, "1.5ms"},    {1s, "1s"},         {1500ms, "1.5s"},      {10s, "10s"},
      {60s, "1m0s"},        {61s, "1m1s"},      {90500ms, "1m30.5s"}, {3600s, "1h0m0s"},
      {3661s, "1h1m1s"},    {-60s, "-1m0s"},    {100h, "100h0m0s"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(compactDuration(duration), text) << duration.count();
}

}  // namespace
}  // namespace kx
