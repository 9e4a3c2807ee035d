#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/process.h"
#include "core/shutdown.h"
#include "support/temp_dir.h"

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

// Whether `pid` is gone or only a zombie waiting for someone to reap it.
bool dead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool diesWithin(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
    if (dead(pid)) return true;
  }
  return dead(pid);
}

// The pid a shell child reports as its first line.
pid_t firstLinePid(std::string_view line) { return static_cast<pid_t>(std::stol(std::string(line))); }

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

// A helper process (this test forked) runs a child through the runner and is then killed
// with SIGKILL, which no handler can see: the child must not outlive it.
TEST(RunProcess, ChildDiesWithAParentKilledOutright) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t helper = ::fork();
  if (helper == 0) {
    ::close(report[0]);
    auto spec = shell("echo $$ >&2; exec sleep 60");
    spec.onStderrLine = [&](std::string_view line) {
      pid_t child = firstLinePid(line);
      [[maybe_unused]] auto n = ::write(report[1], &child, sizeof child);
    };
    (void)runProcess(spec);
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t child = 0;
  ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(report[0]);
  ASSERT_FALSE(dead(child));
  ::kill(helper, SIGKILL);
  ::waitpid(helper, nullptr, 0);
  bool died = diesWithin(child, 2s);
  if (!died) ::kill(child, SIGKILL);
  EXPECT_TRUE(died) << "the child lived on after its parent was killed";
}

TEST(RunProcess, ACallbackThatThrowsLeavesNoChildBehind) {
  pid_t child = 0;
  auto spec = shell("echo $$ >&2; exec sleep 60");
  spec.onStderrLine = [&](std::string_view line) {
    child = firstLinePid(line);
    throw std::runtime_error("callback failed");
  };
  auto start = Clock::now();
  EXPECT_THROW((void)runProcess(spec), std::runtime_error);
  EXPECT_LT(Clock::now() - start, 5s);
  ASSERT_GT(child, 0);
  bool gone = !std::filesystem::exists("/proc/" + std::to_string(child));
  if (!gone) ::kill(child, SIGKILL);
  EXPECT_TRUE(gone) << "the child was left running or unreaped";
  EXPECT_EQ(zombieChildren(), 0);
}

// The shutdown token is process-wide and cannot be reset, so this runs in a process of its
// own (a death test re-executes the test program); the checks speak through the exit code.
TEST(RunProcessDeathTest, ShutdownKillsRunningChildrenAndStartsNoNewOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::jthread closer([] {
          std::this_thread::sleep_for(200ms);
          shutdown::begin();
        });
        auto start = Clock::now();
        auto running = runProcess(shell("sleep 30"));
        bool killedAtOnce = running && running->cancelled && Clock::now() - start < 1900ms;
        auto later = runProcess(shell("echo started"));
        bool refused = later && later->cancelled && later->out.empty();
        std::fprintf(stderr, "killed %d refused %d\n", killedAtOnce, refused);
        std::exit(killedAtOnce && refused && zombieChildren() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "killed 1 refused 1");
}

TEST(RunProcess, ExecFailuresKeepTheirReasons) {
  test::TempDir dir;
  std::string notExecutable = dir.str("plain");
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  struct Case {
    std::string program, message;
  };
  const Case cases[] = {
      {"/nonexistent/ffmpeg", "start /nonexistent/ffmpeg: No such file or directory"},
      {notExecutable, "start " + notExecutable + ": Permission denied"},
      {"kadrilux-no-such-program", "start kadrilux-no-such-program: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto result = runProcess(ProcessSpec{.argv = {c.program}});
    ASSERT_FALSE(result) << c.program;
    EXPECT_EQ(result.error().message, c.message);
  }
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(RunProcess, TheChildsOwnVariablesAreLaidOverThisProcessEnvironment) {
  ::setenv("KX_TEST_KEPT", "kept", 1);
  ::setenv("KX_TEST_REPLACED", "old", 1);
  ::setenv("KX_TEST_REPLACED_LONGER", "untouched", 1);
  ProcessSpec spec = shell(
      "printf '%s %s %s %s ' \"$KX_TEST_KEPT\" \"$KX_TEST_REPLACED\" \"$KX_TEST_REPLACED_LONGER\" \"$KX_TEST_ADDED\";"
      "env | grep -c '^KX_TEST_REPLACED='");
  spec.environment = {"KX_TEST_REPLACED=new", "KX_TEST_ADDED=added"};
  auto done = runProcess(spec);
  ASSERT_TRUE(done) << done.error().message;
  // One KX_TEST_REPLACED, not the old one beside the new; a longer name sharing its start stays.
  EXPECT_EQ(done->out, "kept new untouched added 1\n");
  EXPECT_STREQ(std::getenv("KX_TEST_REPLACED"), "old");
  for (const char* name : {"KX_TEST_KEPT", "KX_TEST_REPLACED", "KX_TEST_REPLACED_LONGER"}) ::unsetenv(name);
}

}  // namespace
}  // namespace kx
