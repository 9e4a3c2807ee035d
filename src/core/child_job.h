#pragma once
// A job's child process (ffmpeg and its like): run through runProcess under the job's stop
// token at a lower priority than the window's (ProcessSpec::background), each line of its
// error stream handed to the caller as it arrives (progress), and the end of that stream
// kept within a bound for the message of a failed run. The caller supplies the words; the
// outcome is one Result.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/stderr_tail.h"

namespace kx {

struct ChildJob {
  std::vector<std::string> argv;  // argv[0] is the program
  std::stop_token stop;           // the job's cancel handle
  // Each line of standard error, on the calling thread while the pipe is drained, so the
  // child waits for a progress event no longer than it takes to send it.
  std::function<void(std::string_view line)> onLine;
  size_t tailBytes = 16u << 10;  // how much of the stream's end `failed` gets

  // The context put before the error when the child cannot be started ("start X: cause").
  std::string startFailed;
  // The whole message once the token fired (the child is killed, or never started).
  std::string cancelled;
  // The message of a run that ended badly, from its status ("exit status 1", "signal:
  // killed") and the end of its error stream; without it, the status alone.
  std::function<std::string(const std::string& status, const StderrTail& tail)> failed;
};

// Succeeds only when the child exited with status 0 and the token had not fired by then.
Result<void> runChildJob(const ChildJob& job);

}  // namespace kx
