/*
 * Starts a child with its own HOME, environment and output files, then polls for its end. The pid
 * from startProgram goes to waitExit, which reaps the child on both of its paths.
 */
#include "program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace kx::test {

pid_t startProgram(const Launch& launch) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launch.program.c_str()));
  for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", launch.home.c_str(), 1);
    if (launch.unsetDisplay) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    // These come after HOME and the display removal, so an entry here wins over both.
    for (const auto& entry : launch.env) putenv(const_cast<char*>(entry.c_str()));
    if (launch.stderrFd >= 0) dup2(launch.stderrFd, STDERR_FILENO);
    if (launch.stdoutFd >= 0) dup2(launch.stdoutFd, STDOUT_FILENO);
    execv(launch.program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int waitExit(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    // A child ended by SIGKILL (9) gives 137, and one whose execv failed gives 127.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace kx::test
