#pragma once
// Runs job files on App instances of their own, up to N at once. Each job is one call
// through the App's method table, the path the page's bridge takes, so validation,
// staging, provenance and publication are the app's. The services keep one job slot
// each, so two jobs on one App would refuse each other: every running job gets its own.

#include <string>
#include <vector>

#include "render/progress_view.h"

namespace kx::render {

struct JobOutcome {
  std::string jobFile;
  bool ok = false;
  std::string detail;  // the output path, or why the job failed
};

// In the order of `jobFiles`. Jobs that have not started when the process-wide shutdown
// begins (SIGINT/SIGTERM) are not started and count as cancelled.
struct RunSettings {
  int parallel = 1;        // jobs at once
  std::string outDir;      // --out; empty for each service's default
  int encoderThreads = 0;  // "-threads" of every encode, 0 for ffmpeg's own choice
};

std::vector<JobOutcome> runJobs(const std::vector<std::string>& jobFiles, const RunSettings& settings, ProgressView& view);

}  // namespace kx::render
