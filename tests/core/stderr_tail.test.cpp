/*
 * Feeds lines into a tail with a byte bound and checks which survive: old lines are dropped first,
 * and a line too long by itself is cut at its end.
 */
#include <gtest/gtest.h>

#include "core/stderr_tail.h"

namespace kx {
namespace {

TEST(StderrTail, KeepsTheLastLinesWithinItsBound) {
  struct Case {
    const char* what;
    size_t bound;
    std::vector<std::string> lines;
    std::string kept;
  };
  // Newlines are not counted: "abcd\n" fits a bound of 4. In the last case the two bytes of é are
  // the fifth and sixth, so a bound of 5 would split it and the whole character goes.
  const Case cases[] = {
      {"all fit", 16, {"one", "two"}, "one\ntwo\n"},
      {"the oldest go first", 8, {"aaaa", "bbbb", "cc"}, "bbbb\ncc\n"},
      {"a long line keeps its start", 4, {"first", "abcdefgh"}, "abcd\n"},
      {"never half a character", 5, {"abcdé"}, "abcd\n"},
  };
  for (const auto& c : cases) {
    StderrTail tail(c.bound);
    for (const auto& line : c.lines) tail.add(line);
    EXPECT_EQ(tail.text(), c.kept) << c.what;
  }
}

TEST(StderrTail, AFloodStaysBounded) {
  StderrTail tail(1024);
  for (int i = 0; i < 100000; ++i) tail.add("frame=  " + std::to_string(i) + " fps=30 q=28.0 size=  1024kB");
  tail.add("Error writing trailer: No space left on device");
  // The text adds one newline for each kept line, hence the allowance on top of the 1024.
  EXPECT_LE(tail.text().size(), 1024u + tail.lines().size());
  EXPECT_EQ(tail.lines().back(), "Error writing trailer: No space left on device");
}

}  // namespace
}  // namespace kx
