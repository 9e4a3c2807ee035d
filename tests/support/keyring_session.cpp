#include "support/keyring_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace kx::test {
namespace {

constexpr std::string_view kTestPassword = "kadrilux-test";

// Starts a program with the given standard input and output (-1: /dev/null) and extra
// environment entries ("NAME=value") in place of this process's own.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int in, int out) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const auto& extra : extraEnv) overridden |= extra.starts_with(name);
    if (!overridden) env.push_back(entry);
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  if (pid == 0) {
    // A test process that crashes must not leave its daemons running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(in >= 0 ? in : null, STDIN_FILENO);
    dup2(out >= 0 ? out : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

class TestBus {
 public:
  TestBus() {
    // No service directories: the bus starts nothing on demand, so it offers exactly the
    // services the tests start (a desktop's own keyring is never activated here).
    std::string config = dir_.str("bus.conf");
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << dir_.str("bus")
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, {}, -1, fds[1]);
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    close(fds[0]);
    if (address_.empty()) {
      stopProcess(pid_);
      throw std::runtime_error("dbus-daemon printed no address");
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~TestBus() { stopProcess(pid_); }

  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// Asks the bus, over a connection of its own, until `done` answers true or the deadline
// passes.
template <typename Done>
bool pollBus(const std::string& address, std::chrono::milliseconds deadline, Done done) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  auto end = std::chrono::steady_clock::now() + deadline;
  bool finished = done(bus);
  while (!finished && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    finished = done(bus);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return finished;
}

// Ready once the daemon owns its name and has the unlocked login keyring as the default
// collection, where stores go without a prompt.
bool offersDefaultCollection(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
      g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return false;
  const char* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  bool ready = std::string_view(path) != "/";
  g_variant_unref(reply);
  return ready;
}

bool secretsNameFree(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      nullptr);
  if (!reply) return false;
  gboolean owned = TRUE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return !owned;
}

}  // namespace

const std::string& testBusAddress() {
  static TestBus bus;
  return bus.address();
}

KeyringSession::KeyringSession() {
  const std::string& address = testBusAddress();
  std::string home = dir_.str("home"), runtime = dir_.str("run");
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // With --unlock the daemon reads the login keyring's password from standard input and
  // creates that keyring unlocked, as a desktop login does.
  daemon_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                  {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + home + "/.local/share"}, fds[0],
                  -1);
  close(fds[0]);
  ssize_t written = write(fds[1], kTestPassword.data(), kTestPassword.size());
  close(fds[1]);
  if (written != static_cast<ssize_t>(kTestPassword.size()) ||
      !pollBus(address, std::chrono::seconds(10), offersDefaultCollection)) {
    stop();
    throw std::runtime_error("gnome-keyring did not offer an unlocked default collection");
  }
}

KeyringSession::~KeyringSession() { stop(); }

void KeyringSession::stop() {
  if (daemon_ <= 0) return;
  stopProcess(daemon_);
  // The next daemon must not meet this one's name still on the bus.
  pollBus(testBusAddress(), std::chrono::seconds(5), secretsNameFree);
}

}  // namespace kx::test
