#pragma once
// Runs the built kadrilux-render the way a user does, without a display, with its own
// HOME and TMPDIR, its standard output and error kept in files of the test's folder.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/json.h"
#include "shell/program.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::test {

inline const std::string kRenderProgram = KADRILUX_BINARY_DIR "/kadrilux-render";
inline const std::string kExamples = KADRILUX_SOURCE_DIR "/examples";

struct CliRun {
  int exit = -1;
  std::string out, err;

  // The JSON lines of standard output.
  std::vector<Json> events() const {
    std::vector<Json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line, nullptr, false));
    return lines;
  }
};

class Cli {
 public:
  // `env`: NAME=VALUE entries besides HOME and TMPDIR (a PATH of the test's own, say).
  explicit Cli(const TempDir& dir, std::vector<std::string> env = {})
      : home_(dir.folder("home")), tmp_(dir.folder("tmp")), logs_(dir.folder("logs")), env_(std::move(env)) {
    env_.push_back("TMPDIR=" + tmp_);
  }

  pid_t start(const std::vector<std::string>& args) {
    int out = ::open((logs_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open((logs_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = startProgram(Launch{.program = kRenderProgram, .args = args, .home = home_, .stderrFd = err,
                                    .stdoutFd = out, .env = env_, .unsetDisplay = true});
    ::close(out);
    ::close(err);
    return pid;
  }
  CliRun finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(240)) {
    CliRun run;
    run.exit = waitExit(pid, limit);
    run.out = readAll(logs_ + "/out");
    run.err = readAll(logs_ + "/err");
    return run;
  }
  CliRun run(const std::vector<std::string>& args) { return finish(start(args)); }
  std::string outSoFar() const { return readAll(logs_ + "/out"); }
  const std::string& home() const { return home_; }
  const std::string& tmp() const { return tmp_; }

 private:
  std::string home_, tmp_, logs_;
  std::vector<std::string> env_;
};

// The example jobs copied into `dir` with their media made by the examples' own script.
inline void copyExamples(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() == ".json") fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  std::string make = kExamples + "/make-media.sh '" + (dir / "media").string() + "' >/dev/null";
  if (std::system(make.c_str()) != 0) throw std::runtime_error("examples/make-media.sh failed");
}

// Every ffmpeg on the machine whose command line mentions `text` (an output folder of
// one test, so other tests' and users' ffmpeg runs never count).
inline std::vector<pid_t> ffmpegMentioning(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = readAll(entry.path() / "cmdline");
    std::string program = cmdline.substr(0, cmdline.find('\0'));
    if (std::filesystem::path(program).filename() == "ffmpeg" && cmdline.find(text) != std::string::npos) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

}  // namespace kx::test
