#include "core/child_job.h"

#include "core/process.h"

namespace kx {

Result<void> runChildJob(const ChildJob& job) {
  StderrTail tail(job.tailBytes);
  ProcessResult finished = TRY_WITH(runProcess(ProcessSpec{
      .argv = job.argv,
      .stop = job.stop,
      .background = true,
      .maxCollected = 0,  // the tail is the one copy of the stream that is kept
      .onStderrLine =
          [&](std::string_view line) {
            tail.add(line);
            if (job.onLine) job.onLine(line);
          },
  }), job.startFailed);
  // A cancel that came while the child was ending still wins: the job was asked to stop,
  // so nothing of it is published.
  if (finished.cancelled || job.stop.stop_requested()) return fail(ErrorCode::cancelled, job.cancelled);
  if (auto status = finished.status(); !status) {
    return fail(job.failed ? job.failed(status.error().message, tail) : status.error().message);
  }
  return {};
}

}  // namespace kx
