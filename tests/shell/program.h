#pragma once
// Starting a real program of the build the way a user does, and waiting for its end.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kx::test {

struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::string home;  // HOME of the child
  int stderrFd = -1;   // where its standard error goes; inherited when -1
  int stdoutFd = -1;   // where its standard output goes; inherited when -1
  std::vector<std::string> env;  // NAME=VALUE set in the child besides HOME
  bool unsetDisplay = false;  // a session without a display
};

pid_t startProgram(const Launch& launch);

// The child's exit status (128 + signal when a signal ended it); -1 when it did not end
// in time, and it is then killed.
int waitExit(pid_t pid, std::chrono::seconds limit);

}  // namespace kx::test
