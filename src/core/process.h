#pragma once
// Child processes: argument vectors only (never a shell), close-on-exec everywhere.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kx {

// Starts a program without waiting for it (the desktop opener). The child is reaped by a
// detached waiter so it never lingers as a zombie.
Result<void> spawnDetached(const std::vector<std::string>& argv);

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is the program; a name without '/' uses PATH
  // "NAME=value" entries the child gets on top of this process's environment, each one
  // replacing the variable of its name.
  std::vector<std::string> environment;
  // Firing the token kills the child (and every process in its group). So does the
  // process-wide shutdown token (core/shutdown.h), which every run watches.
  std::stop_token stop;
  // Passing it kills the child the same way.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Standard error shares standard output's pipe, so `out` holds both as written.
  bool mergeStderr = false;
  // Long work beside the window (a render, an export): the child runs at a lower processor
  // and disk priority than the app (core/child.h).
  bool background = false;
  // Each stream keeps at most this many bytes; the rest is still read (so the child
  // never blocks on a full pipe) but dropped.
  size_t maxCollected = 16u << 20;
  // Called on the calling thread with each chunk of standard output as it arrives;
  // the chunk is not collected then.
  std::function<void(std::string_view chunk)> onStdout;
  // Called with each line of standard error (line feed removed, a carriage return
  // before it too). A line longer than kMaxLine arrives in pieces of that length. The
  // lines are not collected then, so `truncated` speaks of standard output alone.
  std::function<void(std::string_view line)> onStderrLine;
};

struct ProcessResult {
  static constexpr size_t kMaxLine = 64u << 10;

  int exitCode = -1;  // when the child exited by itself
  int signal = 0;     // when a signal ended it
  bool cancelled = false;  // the stop token fired and the child was killed
  bool timedOut = false;   // the deadline passed and the child was killed
  bool truncated = false;  // a stream went past maxCollected
  std::string out;
  std::string err;

  [[nodiscard]] bool ok() const { return exitCode == 0 && !cancelled && !timedOut; }
  // Nothing when it exited with status 0; otherwise why not, as a lower-case phrase:
  // "exit status 1", "signal: killed", "cancelled", "deadline exceeded".
  [[nodiscard]] Result<void> status() const;
};

// Runs a program to its end, draining both pipes. Fails only when the program cannot be
// started. With the stop token already fired, or the process shutting down, nothing is
// started and the result says "cancelled". Returns after the child is reaped, also when a
// callback throws (the child is killed first); once it has ended (or been killed), the
// pipes get at most 2 s more to reach end-of-file, which a grandchild still holding
// them would otherwise delay without bound. The child dies with this process, even one
// killed by SIGKILL (a parent-death signal).
Result<ProcessResult> runProcess(const ProcessSpec& spec);

}  // namespace kx
