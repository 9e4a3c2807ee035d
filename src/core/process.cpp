#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/child.h"
#include "core/fd.h"
#include "core/shutdown.h"

extern char** environ;

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPipeGrace = std::chrono::seconds(2);

struct Pipe {
  Fd read, write;
};

Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return failf("create pipe: {}", std::strerror(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Splits standard error into lines as it arrives, holding at most one line.
class LineSplitter {
 public:
  explicit LineSplitter(const std::function<void(std::string_view)>& onLine) : onLine_(onLine) {}

  void feed(std::string_view chunk) {
    while (!chunk.empty()) {
      size_t nl = chunk.find('\n');
      size_t take = std::min(nl == std::string_view::npos ? chunk.size() : nl,
                             ProcessResult::kMaxLine - partial_.size());
      partial_.append(chunk.substr(0, take));
      chunk.remove_prefix(take);
      if (!chunk.empty() && chunk.front() == '\n') {
        chunk.remove_prefix(1);
        emit();
      } else if (partial_.size() == ProcessResult::kMaxLine) {
        emit();
      }
    }
  }

  void finish() {
    if (!partial_.empty()) emit();
  }

 private:
  void emit() {
    std::string_view line = partial_;
    if (line.ends_with('\r')) line.remove_suffix(1);
    onLine_(line);
    partial_.clear();
  }

  const std::function<void(std::string_view)>& onLine_;
  std::string partial_;
};

void collect(std::string& into, std::string_view chunk, size_t cap, bool& truncated) {
  size_t room = cap > into.size() ? cap - into.size() : 0;
  if (chunk.size() > room) truncated = true;
  into.append(chunk.substr(0, room));
}

// Kills the whole process group so that helpers the child started (a shell script's
// sleep, say) cannot keep the pipes open after it is gone.
void killGroup(pid_t pid) {
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

int pollTimeoutMs(std::optional<Clock::time_point> until) {
  if (!until) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

Result<void> spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("no program to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Descriptors not marked close-on-exec by a library (sockets, say) must not leak either.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    return failf("start {}: {}", argv[0], std::strerror(err));
  }
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

Result<void> ProcessResult::status() const {
  if (cancelled) return fail(ErrorCode::cancelled, "cancelled");
  if (timedOut) return fail("deadline exceeded");
  if (signal != 0) {
    std::string name = ::strsignal(signal);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    return failf("signal: {}", name);
  }
  if (exitCode != 0) return failf("exit status {}", exitCode);
  return {};
}

namespace {

// The child is killed and reaped on every way out of the runner, a callback that throws
// included; without it the child would run on unkilled and linger as a zombie.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (reaped_) return;
    killGroup(pid_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Waits for the exit the pidfd announced.
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }
  [[nodiscard]] bool reaped() const { return reaped_; }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace

Result<ProcessResult> runProcess(const ProcessSpec& spec) {
  if (spec.argv.empty()) return fail("no program to start");
  // A child started now would only be killed at once; closing down, none starts at all.
  if (spec.stop.stop_requested() || shutdown::started()) return ProcessResult{.cancelled = true};
  auto out = TRY(makePipe());
  Pipe err;
  if (!spec.mergeStderr) err = TRY(makePipe());
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.open()) return failf("create eventfd: {}", std::strerror(errno));
  Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!devNull.open()) return failf("open /dev/null: {}", std::strerror(errno));

  pid_t pid = TRY(startChild(spec.argv, ChildStreams{.in = devNull.get(),
                                                     .out = out.write.get(),
                                                     .err = (spec.mergeStderr ? out : err).write.get()},
                                        spec.environment, spec.background));
  ChildGuard child(pid);
  out.write.reset();
  err.write.reset();

  // The child is ours and unreaped, so its pid cannot be reused under the pidfd.
  Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // Without a pidfd there is no way to notice the exit while the pipes stay open.
  if (!exited.open()) return failf("watch {}: {}", spec.argv[0], std::strerror(errno));
  auto wakeUp = [fd = wake.get()] {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
  };
  std::stop_callback onStop(spec.stop, wakeUp);
  std::stop_callback onShutdown(shutdown::token(), wakeUp);

  ProcessResult result;
  LineSplitter lines(spec.onStderrLine);
  bool killed = false;
  std::optional<Clock::time_point> drainUntil;
  std::vector<char> buffer(64u << 10);

  auto kill = [&](bool& reason) {
    killGroup(pid);
    killed = true;
    reason = true;
  };
  auto readInto = [&](Fd& fd, bool isStdout) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      fd.reset();
      if (!isStdout && spec.onStderrLine) lines.finish();
      return;
    }
    std::string_view chunk(buffer.data(), static_cast<size_t>(n));
    if (isStdout) {
      if (spec.onStdout) spec.onStdout(chunk);
      else collect(result.out, chunk, spec.maxCollected, result.truncated);
    } else {
      if (spec.onStderrLine) lines.feed(chunk);
      else collect(result.err, chunk, spec.maxCollected, result.truncated);
    }
  };

  while (!(child.reaped() && !out.read.open() && !err.read.open())) {
    auto now = Clock::now();
    if (!killed && !child.reaped() && spec.deadline && now >= *spec.deadline) kill(result.timedOut);
    if (drainUntil && now >= *drainUntil) break;

    std::vector<pollfd> fds;
    auto watch = [&](int fd) {
      fds.push_back(pollfd{fd, POLLIN, 0});
      return fds.size() - 1;
    };
    size_t outAt = out.read.open() ? watch(out.read.get()) : SIZE_MAX;
    size_t errAt = err.read.open() ? watch(err.read.get()) : SIZE_MAX;
    size_t exitAt = child.reaped() ? SIZE_MAX : watch(exited.get());
    size_t wakeAt = (killed || child.reaped()) ? SIZE_MAX : watch(wake.get());
    auto until = drainUntil ? drainUntil : (killed ? std::nullopt : spec.deadline);

    int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs(until));
    // poll cannot fail here short of a broken process; the guard does not leave the child.
    if (ready < 0 && errno != EINTR) return failf("wait for {}: {}", spec.argv[0], std::strerror(errno));
    if (ready <= 0) continue;
    auto fired = [&](size_t at) { return at != SIZE_MAX && fds[at].revents != 0; };
    if (fired(outAt)) readInto(out.read, true);
    if (fired(errAt)) readInto(err.read, false);
    if (fired(wakeAt)) kill(result.cancelled);
    if (fired(exitAt)) {
      int status = child.reap();
      if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
      drainUntil = Clock::now() + kPipeGrace;
    }
  }
  return result;
}

}  // namespace kx
