// kadrilux-render: the app's exports from a terminal, without a window or a display.
//
//   kadrilux-render JOB.json [JOB.json ...] [--jobs N] [--out DIR] [--json]
//   kadrilux-render --help | --version
//
// Exit status: 0 every job succeeded, 1 any failed (or was cancelled), 2 bad usage.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "core/data_dir.h"
#include "core/files.h"
#include "core/log.h"
#include "core/shutdown.h"
#include "core/version.h"
#include "render/command_line.h"
#include "render/job_runner.h"

namespace {

using namespace kx;

// SIGINT and SIGTERM are taken by one thread, so no handler runs inside a job's thread:
// the process-wide shutdown kills every running ffmpeg (its export then publishes
// nothing and removes its staging) and keeps any other from starting.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void watchStopSignals(std::FILE* ui) {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, ui] {
    int received = 0;
    if (sigwait(&set, &received) != 0) return;
    std::fprintf(ui, "kadrilux-render: %s: cancelling every running job\n", received == SIGINT ? "interrupted" : "terminated");
    std::fflush(ui);
    shutdown::begin();
  }).detach();
}

// The services log to standard error. Redrawn progress lines and log lines would tear
// each other apart on a terminal, so there the log goes only to the log file.
std::FILE* takeTerminalFromLog() {
  int ui = ::dup(STDERR_FILENO);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (ui < 0 || null < 0) return stderr;
  ::fcntl(ui, F_SETFD, FD_CLOEXEC);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
  return ::fdopen(ui, "w");
}

}  // namespace

int main(int argc, char** argv) {
  auto options = render::parseCommandLine({argv + 1, argv + argc},
                                          static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  if (!options) {
    fmt::print(stderr, "kadrilux-render: {}\n{}\n", options.error().message, render::kUsage);
    return 2;
  }
  if (options->ask == render::Options::Ask::Help) {
    fmt::print("{}\n", render::kHelp);
    return 0;
  }
  if (options->ask == render::Options::Ask::Version) {
    fmt::print("kadrilux-render {}\n", versionString());
    return 0;
  }
  if (!options->outDir.empty()) {
    if (auto made = makeDirs(options->outDir, 0755); !made) {
      fmt::print(stderr, "kadrilux-render: --out: {}\n", made.error().message);
      return 2;
    }
  }
  const bool terminal = !options->json && ::isatty(STDOUT_FILENO);
  std::FILE* ui = terminal ? takeTerminalFromLog() : stderr;
  if (auto opened = InitLogFile(DataDir(), versionString()); !opened) {
    log::linef("Could not open the log file: {}", opened.error().message);
  }
  watchStopSignals(ui);

  auto view = terminal ? render::makeTerminalView(stdout) : render::makeJsonLinesView(stdout);
  auto outcomes = render::runJobs(
      options->jobFiles,
      {.parallel = options->jobs, .outDir = options->outDir, .encoderThreads = options->encoderThreads}, *view);

  size_t failed = 0;
  for (const auto& outcome : outcomes) failed += outcome.ok ? 0 : 1;
  if (failed == 0) return 0;
  fmt::print(ui, "kadrilux-render: {} of {} job(s) failed\n", failed, outcomes.size());
  for (const auto& outcome : outcomes) {
    if (!outcome.ok) fmt::print(ui, "  {}: {}\n", outcome.jobFile, outcome.detail);
  }
  std::fflush(ui);
  return 1;
}
