#pragma once
// Runs the real programs the provenance tests check against (ffmpeg, sha256sum), with an
// argument vector and no shell, and lists folders for "nothing else was left" checks.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kx::test {

// Exit status of the program, its standard output in `out` when given.
inline int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr) {
  // Everything is made before the fork: the tests' services run threads, and a child that
  // allocates could wait forever on a lock another thread held at the fork, keeping the
  // pipe open. Close-on-exec keeps the pipe out of children those threads start.
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pipeFds[2];
  if (devnull < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (devnull >= 0) ::close(devnull);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(devnull);
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The digest as the sha256sum program reports it.
inline std::string sha256sum(const std::string& path) {
  std::string out;
  runProgram({"sha256sum", "--", path}, &out);
  return out.substr(0, 64);
}

inline std::set<std::string> entriesOf(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Test media made by ffmpeg's own generators.
inline void makeImage(const std::string& path) {
  runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
              "-frames:v", "1", path});
}
inline void makeTone(const std::string& path) {
  runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=1", path});
}

}  // namespace kx::test
