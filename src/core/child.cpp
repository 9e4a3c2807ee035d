#include "core/child.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/fd.h"

extern char** environ;

namespace kx {

namespace {

// Exit statuses of a child that never became the program. The parent learns the real
// reason through the report pipe, so these only show to someone else (our parent gone).
constexpr int kExecFailed = 127;
constexpr int kParentGone = 125;

// A background child yields the processor and the disk to the window: the nice value, and
// the kernel's idle I/O class (its numbers from linux/ioprio.h, which glibc does not wrap).
constexpr int kBackgroundNice = 10;
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioIdle = 3 << 13;

// Where execvp would look, in its order: a name with a '/' as it is, otherwise each PATH
// entry (an empty entry is the working folder).
std::vector<std::string> candidatePaths(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  for (size_t start = 0;;) {
    size_t colon = dirs.find(':', start);
    std::string_view dir = dirs.substr(start, colon == std::string_view::npos ? colon : colon - start);
    candidates.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return candidates;
}

// This process's environment with `extra` laid over it, each entry replacing the variable
// of its name, ended by a null.
std::vector<char*> environmentWith(const std::vector<std::string>& extra) {
  std::vector<char*> envp;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable(*entry);
    bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
      return variable.substr(0, variable.find('=') + 1) == std::string_view(e).substr(0, e.find('=') + 1);
    });
    if (!replaced) envp.push_back(*entry);
  }
  for (const auto& e : extra) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  return envp;
}

// The child runs on a stack the sanitizers do not know, where their bookkeeping of a
// function's stack frame would be wrong; like posix_spawn's own child code, these are left
// uninstrumented.
#define KX_CHILD_CODE __attribute__((no_sanitize("address")))

KX_CHILD_CODE void moveTo(int from, int to) {
  // dup2 onto itself would keep the close-on-exec flag.
  if (from == to) ::fcntl(to, F_SETFD, 0);
  else ::dup2(from, to);
}

struct Prepared {
  pid_t parent;
  bool background;
  ChildStreams streams;
  int report;
  char* const* argv;
  char* const* envp;
  const std::vector<char*>& candidates;
};

// Runs in the child, in the parent's memory while the parent waits: async-signal-safe
// calls only, no allocation, nothing written that the parent reads.
[[noreturn]] KX_CHILD_CODE void becomeProgram(const Prepared& p) noexcept {
  // Killed with us, so a parent killed with SIGKILL leaves no ffmpeg behind. The parent
  // may have died before the signal was armed; then it never comes, so leave now.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != p.parent) ::_exit(kParentGone);
  // A group of its own lets a kill reach everything the program starts.
  ::setpgid(0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  moveTo(p.streams.in, STDIN_FILENO);
  moveTo(p.streams.out, STDOUT_FILENO);
  moveTo(p.streams.err, STDERR_FILENO);
  // Descriptors some library opened without close-on-exec must not reach the program; the
  // report pipe closes by itself on a successful exec.
  ::close_range(3, static_cast<unsigned>(p.report) - 1, 0);
  ::close_range(static_cast<unsigned>(p.report) + 1, UINT_MAX, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Before the exec, so every thread the program starts inherits it. A nice value can only
  // be raised without privilege, so one already above 10 stays.
  if (p.background) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || nice < kBackgroundNice) ::setpriority(PRIO_PROCESS, 0, kBackgroundNice);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioIdle);
  }

  int reason = ENOENT;
  for (char* candidate : p.candidates) {
    ::execve(candidate, p.argv, p.envp);
    // execvp's rule: keep looking past a missing or unreadable entry, report a found but
    // forbidden one if nothing better turns up.
    if (errno == EACCES) {
      reason = EACCES;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      reason = errno;
      break;
    }
  }
  [[maybe_unused]] auto n = ::write(p.report, &reason, sizeof reason);
  ::_exit(kExecFailed);
}

KX_CHILD_CODE int childMain(void* prepared) { becomeProgram(*static_cast<const Prepared*>(prepared)); }

// The child's own stack while it shares the parent's memory; it needs little, but the
// sanitizer build's frames are larger. Pages never touched are never allocated.
constexpr size_t kChildStackBytes = 256u << 10;

}  // namespace

Result<pid_t> startChild(const std::vector<std::string>& argv, ChildStreams streams,
                         const std::vector<std::string>& environment, bool background) {
  if (argv.empty()) return fail("no program to start");
  std::vector<std::string> candidates = candidatePaths(argv[0]);
  std::vector<char*> candidatePtrs;
  candidatePtrs.reserve(candidates.size());
  for (auto& c : candidates) candidatePtrs.push_back(c.data());
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int reportFds[2];
  if (::pipe2(reportFds, O_CLOEXEC) != 0) return failf("create pipe: {}", std::strerror(errno));
  Fd reportRead(reportFds[0]), reportWrite(reportFds[1]);
  std::vector<char*> envp = environmentWith(environment);
  Prepared prepared{::getpid(), background, streams, reportWrite.get(), args.data(), envp.data(), candidatePtrs};

  void* stack = ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return failf("start {}: {}", argv[0], std::strerror(errno));
  // Blocked across the clone so no handler of ours runs in the child before it resets them.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  // The child shares our memory and this thread waits until it has exec'd or exited, as
  // posix_spawn does: a fork would copy the page tables of a large, many-threaded process
  // and fault on every page either side writes before the exec, several milliseconds a
  // start. No atfork handlers run; the child needs none of the libraries' state.
  pid_t pid = ::clone(childMain, static_cast<char*>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                      &prepared);
  int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kChildStackBytes);
  if (pid < 0) return failf("start {}: {}", argv[0], std::strerror(cloneError));

  reportWrite.reset();
  int reason = 0;
  ssize_t got;
  while ((got = ::read(reportRead.get(), &reason, sizeof reason)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof reason)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failf("start {}: {}", argv[0], std::strerror(reason));
  }
  return pid;
}

}  // namespace kx
