#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/process.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessSpec shell(std::string script) { return ProcessSpec{.argv = {"/bin/sh", "-c", std::move(script)}}; }

// Children of this process left unreaped.
int zombieChildren() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z') {
      ++zombies;
    }
  }
  return zombies;
}

TEST(RunProcess, ReportsExitAndSeparatesStreams) {
  struct Case {
    std::string script;
    std::string out, err, status;
  };
  const Case cases[] = {
      {"printf out; printf err >&2", "out", "err", ""},
      {"printf partial; exit 3", "partial", "", "exit status 3"},
      {"kill -TERM $$", "", "", "signal: terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = runProcess(shell(c.script));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->out, c.out);
    EXPECT_EQ(result->err, c.err);
    auto status = result->status();
    EXPECT_EQ(status ? "" : status.error().message, c.status);
    EXPECT_EQ(result->ok(), c.status.empty());
  }
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(RunProcess, MergedStreamsKeepTheirOrder) {
  auto spec = shell("echo one; echo two >&2; echo three");
  spec.mergeStderr = true;
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "one\ntwo\nthree\n");
  EXPECT_EQ(result->err, "");
}

TEST(RunProcess, ProgramThatCannotStartIsAnError) {
  auto result = runProcess(ProcessSpec{.argv = {"/nonexistent/ffmpeg", "-version"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "start /nonexistent/ffmpeg: No such file or directory");
}

TEST(RunProcess, StderrArrivesLineByLineWithLongLinesInPieces) {
  std::vector<std::string> lines;
  // 70000 'x' then a CRLF line, then an unterminated last line.
  auto spec = shell("head -c 70000 /dev/zero | tr '\\0' x >&2; printf '\\nframe=1\\r\\nlast' >&2");
  spec.onStderrLine = [&](std::string_view line) { lines.emplace_back(line); };
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(ProcessResult::kMaxLine, 'x'));
  EXPECT_EQ(lines[1], std::string(70000 - ProcessResult::kMaxLine, 'x'));
  EXPECT_EQ(lines[2], "frame=1");
  EXPECT_EQ(lines[3], "last");
}

TEST(RunProcess, FloodOfOutputIsDrainedButNotKept) {
  auto spec = shell("head -c 50000000 /dev/zero; head -c 3000000 /dev/zero >&2");
  spec.maxCollected = 1u << 20;
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 0);  // it was never blocked on a full pipe
  EXPECT_EQ(result->out.size(), 1u << 20);
  EXPECT_EQ(result->err.size(), 1u << 20);
  EXPECT_TRUE(result->truncated);
}

TEST(RunProcess, StdoutCanBeStreamed) {
  size_t streamed = 0;
  auto spec = shell("head -c 1000000 /dev/zero");
  spec.onStdout = [&](std::string_view chunk) { streamed += chunk.size(); };
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  EXPECT_EQ(streamed, 1000000u);
  EXPECT_TRUE(result->out.empty());
}

// The grandchild "sleep" inherits the pipes: killing only the shell would leave them open.
TEST(RunProcess, CancellationKillsTheChildAndWhatItStarted) {
  std::stop_source stop;
  auto spec = shell("sleep 30; echo never");
  spec.stop = stop.get_token();
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  auto start = Clock::now();
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  EXPECT_LT(Clock::now() - start, 1900ms);  // not via the 2 s pipe grace
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->status().error().message, "cancelled");
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(RunProcess, AlreadyCancelledTokenKillsAtOnce) {
  std::stop_source stop;
  stop.request_stop();
  auto spec = shell("sleep 30");
  spec.stop = stop.get_token();
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->cancelled);
}

TEST(RunProcess, DeadlineKillsAProgramThatNeverExits) {
  auto spec = shell("while :; do :; done");
  spec.deadline = Clock::now() + 200ms;
  auto result = runProcess(spec);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->status().error().message, "deadline exceeded");
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(RunProcess, PipesHeldByAnEscapedHelperAreAwaitedAtMostTwoSeconds) {
  // setsid puts the helper out of the child's group, where no kill of ours reaches it.
  auto start = Clock::now();
  auto result = runProcess(shell("setsid sleep 6 & echo started"));
  auto took = Clock::now() - start;
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->out, "started\n");
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 5s);
}

TEST(RunProcess, OpenDescriptorsDoNotLeakIntoTheChild) {
  int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 3);
  auto result = runProcess(ProcessSpec{.argv = {"/bin/sh", "-c", "ls /proc/$$/fd; :"}});
  ::close(leaky);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "0\n1\n2\n");
}

}  // namespace
}  // namespace kx
