// An Omni reference of 20 MiB (the inline limit): the file read, base64-encoded and the
// request body built, timed over repeated runs, with the resident memory the build adds at
// its peak; then one whole GenerateOmniVideo call with that reference against the fake API
// running as a program of its own (so its copy of the request is not counted), with the
// call's peak growth. bench/omni_reference.sh runs it; the figures go to
// docs/performance.md.
//
// Targets: at most 80 ms per body, peak growth at most 4 × the file's size.
//
//   kadrilux_omni_bench [path of kadrilux-fakeapi]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "genai_bench_service.h"
#include "services/genai/omni_body.h"

namespace {

constexpr size_t kReference = 20'971'520;
constexpr int kRuns = 15;

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

// The peak ("VmHWM") starts again from the current size, so each run's own peak is seen.
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

std::string makeReference(const std::string& dir) {
  std::string path = dir + "/reference.png";
  std::string bytes(kReference, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    x ^= x << 13; x ^= x >> 7; x ^= x << 17;
    std::memcpy(bytes.data() + i, &x, 8);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The fake API as a child process; its base address is the line it prints.
struct FakeProgram {
  pid_t pid = -1;
  std::string base;

  explicit FakeProgram(const std::string& program) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(program.c_str(), program.c_str(), "--key", "bench-key", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (auto at = line.find("http://"); at != std::string::npos) base = line.substr(at);
  }
  ~FakeProgram() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// One generation with the reference, against the fake program: the call's peak growth.
int wholeCall(const std::string& program, const std::string& dir, const std::string& reference) {
  using namespace kx;
  FakeProgram fake(program);
  if (fake.base.empty()) {
    std::fprintf(stderr, "omni bench: %s did not start\n", program.c_str());
    return 1;
  }
  BenchGenAI genai(dir, fake.base, "bench-key");
  GenAIService& service = genai.service;
  auto call = [&](const std::string& path) {
    return service.omni().GenerateOmniVideo({.prompt = "a slow pan", .references = {{.kind = "image", .filePath = path}}});
  };
  // A small call first: the client, the store and the allocator are then in use already.
  std::ofstream(dir + "/small.png", std::ios::binary) << "png";
  if (!call(dir + "/small.png")) return 1;
  long before = statusKiB("VmRSS:");
  resetPeak();
  auto start = std::chrono::steady_clock::now();
  auto result = call(reference);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double growthMiB = static_cast<double>(statusKiB("VmHWM:") - before) / 1024.0;
  if (!result) {
    std::fprintf(stderr, "omni bench: %s\n", result.error().message.c_str());
    return 1;
  }
  std::printf("whole GenerateOmniVideo call (fake in its own process, 1 ms poll tick): %.0f ms; peak resident "
              "growth %.1f MiB = %.2f x the file (target <= 4 x: %s)\n",
              ms, growthMiB, growthMiB * (1 << 20) / kReference, growthMiB * (1 << 20) <= 4.0 * kReference ? "met" : "NOT met");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kx::genai;
  std::string dir = kx::privateTempDir().value() + "/omni-reference-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<OmniReference> references{{.kind = "image", .filePath = makeReference(dir)}};

  auto build = [&] {
    OmniBody body("", "a slow pan across the picture", references);
    if (!body.add(references[0])) std::abort();
    return std::move(body).finish(false, omniParameters("9:16", 10));
  };
  std::printf("body of %zu bytes for a reference of %zu bytes (page cache warm)\n", build().size(), kReference);

  std::vector<double> ms;
  long worstGrowth = 0;
  bool peakSeen = true;
  for (int run = 0; run < kRuns; ++run) {
    long before = statusKiB("VmRSS:");
    peakSeen = resetPeak() && peakSeen;
    auto start = std::chrono::steady_clock::now();
    std::string body = build();
    auto end = std::chrono::steady_clock::now();
    worstGrowth = std::max(worstGrowth, statusKiB("VmHWM:") - before);
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::ranges::sort(ms);
  double limitMiB = 4.0 * kReference / (1 << 20);
  double growthMiB = static_cast<double>(worstGrowth) / 1024.0;
  std::printf("read + base64 + body: median %.1f ms, best %.1f ms, worst %.1f ms over %d runs (target <= 80 ms: %s)\n",
              ms[ms.size() / 2], ms.front(), ms.back(), kRuns, ms[ms.size() / 2] <= 80 ? "met" : "NOT met");
  if (peakSeen) {
    std::printf("peak resident growth during a build: %.1f MiB = %.2f x the file (target <= 4 x = %.0f MiB: %s)\n",
                growthMiB, growthMiB * (1 << 20) / kReference, limitMiB, growthMiB <= limitMiB ? "met" : "NOT met");
  } else {
    std::printf("peak resident growth: not measured (this kernel cannot reset the peak)\n");
  }
  int status = argc > 1 ? wholeCall(argv[1], dir, references[0].filePath) : 0;
  std::filesystem::remove_all(dir);
  return status;
}
