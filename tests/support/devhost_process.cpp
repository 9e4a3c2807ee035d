/*
 * Runs the devhost as a child and talks to it over HTTP. The constructor blocks until the child
 * prints its address line, and takes from it the port and token that call then uses for each
 * request. The pid stays set until stop has reaped the child, and the destructor relies on that to
 * decide whether to kill.
 */
#include "support/devhost_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace kx::test {

using Clock = std::chrono::steady_clock;

DevhostProcess::DevhostProcess(const std::string& home, const std::vector<std::string>& extraArgs) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  std::string log = home + "/devhost.err";
  std::vector<std::string> args{"kadrilux-devhost", "--home", home};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::execv(KADRILUX_BINARY_DIR "/kadrilux-devhost", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Reading stops at the newline, or at end of file when the child exits without printing one; the
  // partial line then goes into the exception.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(out[0]);
  // "kadrilux devhost: http://127.0.0.1:PORT/?token=SECRET"
  auto colon = line.rfind(':'), slash = line.find('/', colon), equals = line.rfind('=');
  if (colon == std::string::npos || slash == std::string::npos || equals == std::string::npos) {
    throw std::runtime_error("devhost did not start: " + line);
  }
  // The last colon is the one before the port, so a line ending in ":8123/?token=abc" gives 8123
  // here and "abc" as the token.
  port_ = std::stoi(line.substr(colon + 1, slash - colon - 1));
  token_ = line.substr(equals + 1);
}

DevhostProcess::~DevhostProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

Json DevhostProcess::call(const std::string& service, const std::string& method, Json args) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(120));
  Json message{{"service", service}, {"method", method}, {"args", std::move(args)}};
  auto answer = client.Post("/_bridge/call", {{"X-Kadrilux-Token", token_}}, message.dump(), "application/json");
  if (!answer) return Json{{"transport", httplib::to_string(answer.error())}};
  // A body that is not valid JSON gives a discarded value instead of an exception.
  return Json::parse(answer->body, nullptr, false);
}

int DevhostProcess::stop(std::chrono::seconds limit) {
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  // The pid is kept on a timeout, so the destructor still kills and reaps the child.
  return -1;
}

}  // namespace kx::test
