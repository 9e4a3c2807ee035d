/*
 * Runs real /bin/sh children through runChildJob and checks the result it hands back: success, an
 * exit status, a failed start or a cancel. shJob builds the job; a test then hooks onLine to see
 * the child's error stream line by line, or failed to word the error itself. Two of the cancel
 * tests run the job on a second thread and hold back until the child has printed a line, so that
 * the stop meets a running child. The stop token comes from a JobSlot claim or a plain
 * stop_source. runningProcess reads Linux's /proc to see who is left.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/child_job.h"
#include "core/job_slot.h"
#include "core/process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

// A job that runs `script` under /bin/sh, with `args` as $1...
ChildJob shJob(const std::string& script, std::vector<std::string> args = {}) {
  // The last "sh" fills $0; without it the first of `args` would land there and the script's "$1"
  // would be empty.
  ChildJob job{.argv = {"/bin/sh", "-c", script, "sh"}, .startFailed = "start sh", .cancelled = "job cancelled"};
  job.argv.insert(job.argv.end(), args.begin(), args.end());
  return job;
}

// Whether the process is still running (a zombie no reaper has collected counts as gone).
bool runningProcess(pid_t pid) {
  // The first three fields are the pid, the name in brackets and the state, so this fits names
  // without blanks such as (sh) and (sleep). Once the process has been collected the file is gone,
  // the read fails and the answer is false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, name, state;
  if (!(stat >> pidField >> name >> state)) return false;
  return state != "Z" && state != "X";
}

bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

TEST(ChildJob, SucceedsOnlyOnExitStatusZero) {
  EXPECT_TRUE(runChildJob(shJob("exit 0")));
  auto failed = runChildJob(shJob("exit 4"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "exit status 4") << "without its own words a failure says its status";
}

// A job's child yields to the window: nice 10 at least (a test run already nicer keeps its
// value) and the idle I/O class, while a plain process run keeps this process's priority.
TEST(ChildJob, RunsAtALowerProcessorAndDiskPriorityThanTheApp) {
  // Field 19 of stat is the nice value. $$ still names the outer shell inside $(...), so both
  // figures describe the child itself.
  const std::string report = "echo $(cut -d' ' -f19 /proc/$$/stat) $(ionice -p $$) >&2";
  std::string seen;
  ChildJob job = shJob(report);
  job.onLine = [&](std::string_view line) { seen = line; };
  ASSERT_TRUE(runChildJob(job));
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  // With nice 0 here the child reports "10 idle"; with nice 15 it reports "15 idle".
  EXPECT_EQ(seen, std::to_string(std::max(ours, 10)) + " idle");

  auto plain = runProcess(ProcessSpec{.argv = {"/bin/sh", "-c", report}});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->err.starts_with(std::to_string(ours) + " ")) << plain->err;
  EXPECT_EQ(plain->err.find("idle"), std::string::npos) << plain->err;
}

TEST(ChildJob, AProgramThatCannotStartSaysSo) {
  ChildJob job{.argv = {"/nonexistent/kadrilux-tool"}, .startFailed = "start the tool", .cancelled = "job cancelled"};
  auto started = runChildJob(job);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().message.starts_with("start the tool: ")) << started.error().message;
}

TEST(ChildJob, EveryLineReachesTheCallerAndTheTailKeepsTheLastOnes) {
  ChildJob job = shJob("i=1; while [ $i -le 2000 ]; do echo \"line $i\" >&2; i=$((i+1)); done; exit 3");
  job.tailBytes = 1024;
  std::vector<std::string> seen;
  job.onLine = [&](std::string_view line) { seen.emplace_back(line); };
  std::string status;
  std::vector<std::string> kept;
  job.failed = [&](const std::string& why, const StderrTail& tail) {
    status = why;
    kept.assign(tail.lines().begin(), tail.lines().end());
    return "tool failed: " + tail.lines().back();
  };
  auto finished = runChildJob(job);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message, "tool failed: line 2000");
  EXPECT_EQ(status, "exit status 3");
  ASSERT_EQ(seen.size(), 2000u);
  EXPECT_EQ(seen.front(), "line 1");

  // The newest lines, in order and without a gap, within the bound.
  ASSERT_GT(kept.size(), 10u);
  size_t bytes = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i], "line " + std::to_string(2000 - kept.size() + 1 + i));
    bytes += kept[i].size();
  }
  EXPECT_LE(bytes, 1024u);
  // Lines this late are nine bytes long, so 113 of them, 1017 bytes, is the one count that fits
  // between 1008 and 1024.
  EXPECT_GT(bytes, 1024u - 16) << "the bound is used, not left half empty";
}

TEST(ChildJob, CancellingEndsTheChildAndEverythingItStarted) {
  test::TempDir dir;
  std::string pids = dir.str("pids");
  JobSlot slot({.busy = "busy", .closing = "closing"});
  auto claim = slot.claim();
  ASSERT_TRUE(claim);
  // The shell and a sleep it started in the background: both must go.
  ChildJob job = shJob("sleep 60 & echo \"$$ $!\" > \"$1\"; echo started >&2; wait", {pids});
  job.stop = claim->token();
  std::promise<void> started;
  job.onLine = [&](std::string_view line) {
    if (line == "started") started.set_value();
  };
  auto running = std::async(std::launch::async, [&] { return runChildJob(job); });
  ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready) << "the child never started";
  pid_t shell = 0, sleeper = 0;
  // The script writes the pids before it prints "started", so the file is complete by now.
  std::ifstream(pids) >> shell >> sleeper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(runningProcess(sleeper));

  slot.cancel();
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready) << "cancelling did not end the child";
  auto ended = running.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "job cancelled");
  EXPECT_FALSE(runningProcess(shell));
  // The sleep is the shell's child, not ours, so its end is polled for instead of expected at
  // once.
  EXPECT_TRUE(eventually([&] { return !runningProcess(sleeper); })) << "the child's own child outlived the cancel";
}

TEST(ChildJob, ClosingTheSlotEndsTheRunningChild) {
  JobSlot slot({.busy = "busy", .closing = "closing"});
  auto claim = slot.claim();
  ASSERT_TRUE(claim);
  // exec turns the shell into the sleep, so there is a single process to end. One line is printed
  // and no more, as the promise below can be set only once.
  ChildJob job = shJob("echo started >&2; exec sleep 60");
  job.stop = claim->token();
  std::promise<void> started;
  job.onLine = [&](std::string_view) { started.set_value(); };
  auto running = std::async(std::launch::async, [&] { return runChildJob(job); });
  ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
  slot.close();
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  auto ended = running.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "job cancelled");
}

TEST(ChildJob, AJobCancelledBeforeItsRunNeverStartsTheChild) {
  test::TempDir dir;
  std::string mark = dir.str("ran");
  std::stop_source stop;
  stop.request_stop();
  ChildJob job = shJob("touch \"$1\"", {mark});
  job.stop = stop.get_token();
  auto ended = runChildJob(job);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "job cancelled");
  // The script's only act is to create this file, so its absence shows that it never ran.
  EXPECT_FALSE(std::filesystem::exists(mark));
}

}  // namespace
}  // namespace kx
