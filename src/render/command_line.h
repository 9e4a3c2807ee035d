#pragma once
// kadrilux-render's command line: job files, then --jobs N, --out DIR and --json in any
// order. A refusal is bad usage (exit 2), with the message printed above the usage text.

#include <string>
#include <vector>

#include "core/result.h"

namespace kx::render {

struct Options {
  std::vector<std::string> jobFiles;
  int jobs = 0;        // running at once; 0 until read, then at least 1
  std::string outDir;  // absolute; empty: each service's own default
  bool json = false;   // one JSON line per event even on a terminal
  int encoderThreads = 0;  // "-threads" of each job's encodes; 0 when one job runs at a time
  // --help or --version: printed, and nothing else is done.
  enum class Ask { Run, Help, Version } ask = Ask::Run;
};

inline constexpr const char* kUsage =
    "usage: kadrilux-render JOB.json [JOB.json ...] [--jobs N] [--out DIR] [--json]";

// What --help prints: the usage and what each option does.
inline constexpr const char* kHelp =
    "usage: kadrilux-render JOB.json [JOB.json ...] [--jobs N] [--out DIR] [--json]\n"
    "\n"
    "Renders Kadrilux job files (templates, image + audio, replace audio) without a window.\n"
    "\n"
    "  --jobs N     run N jobs at once (default: one per core)\n"
    "  --out DIR    write every output into DIR\n"
    "  --json       one JSON line per event, even on a terminal\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 every job succeeded, 1 a job failed or was cancelled, 2 bad usage.";

// `cores` is the default for --jobs and what the running jobs' encoders share.
Result<Options> parseCommandLine(const std::vector<std::string>& args, int cores);

// The encoder threads of each of `running` jobs at once on `cores` cores: the cores shared
// out, at least one each. A lone job gets 0 (ffmpeg's own choice), so its command is the
// app's to the byte.
int encoderThreadsPerJob(int cores, int running);

}  // namespace kx::render
