#pragma once
// xdotool moves and presses the X server's pointer as a user's hand would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/process.h"
#include "services/provenance/programs.h"

namespace kx::test {

// Runs one gesture to its end; the test continues once the pointer is where it was sent.
inline void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  ASSERT_EQ(runProgram(args), 0);
}

// Starts a gesture and returns at once, for a drag whose source window lives in this
// process: its main loop must keep running while xdotool drags.
inline void xdotoolInBackground(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  ASSERT_TRUE(spawnDetached(args));
}

}  // namespace kx::test
