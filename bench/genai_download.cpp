// A Veo video of 200 MiB served by the in-process fake API by address: the whole job
// (submission, one poll, the download streamed into the output store, its record) timed,
// and the process's memory growth over it. The video must never be held whole. Then how
// long CancelGeneration takes to end a request the server never answers.
// bench/genai_download.sh runs it; the figures go to docs/performance.md.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/files.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/google_veo.h"
#include "genai_bench_service.h"
#include "peak_rss.h"

namespace {

constexpr size_t kVideo = size_t{200} << 20;

long currentRssKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  if (f) std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main() {
  using namespace kx;
  std::string dir = privateTempDir().value() + "/genai-download-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  fakeapi::FakeApi fake("bench-key");
  fake.start();
  BenchGenAI genai(dir, fake.base(), "bench-key");
  GenAIService& service = genai.service;

  // One small job first, so what is measured is the video's share, not the first use of
  // the client, the fake's threads and the allocator.
  fake.veo().setScript({.delivery = fakeapi::VeoScript::Delivery::Address, .videoBytes = 1 << 20});
  if (!service.GenerateVideoFromText("warm-up", {})) return 1;
  fakeapi::Videos::block(2);  // the big video's pattern, made before the baseline

  fake.veo().setScript({.delivery = fakeapi::VeoScript::Delivery::Address, .videoBytes = kVideo});
  long before = std::max(currentRssKiB(), peakRssKiB());
  auto started = std::chrono::steady_clock::now();
  auto path = service.GenerateVideoFromText("bench", {});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long growth = peakRssKiB() - before;
  if (!path) {
    std::fprintf(stderr, "genai download bench: %s\n", path.error().message.c_str());
    return 1;
  }
  if (std::filesystem::file_size(*path) != kVideo) return 1;
  std::printf("veo video by address: %zu MiB in %.3f s = %.0f MB/s (whole job, fsync included); "
              "peak memory growth %.1f MiB\n",
              kVideo >> 20, seconds, kVideo / seconds / 1e6, growth / 1024.0);

  fake.script("predict", {fakeapi::Reply{.hang = true}});
  std::chrono::steady_clock::time_point cancelled;
  std::thread call([&] { (void)service.GenerateImage("bench", {.model = "imagen-4.0-generate-001", .job = "bench"}); });
  while (fake.requests("predict").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cancelled = std::chrono::steady_clock::now();
  (void)service.CancelGeneration("bench");
  call.join();
  std::printf("cancel of a pending request: %.1f ms until the call returned\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled).count());
  std::filesystem::remove_all(dir);
  return 0;
}
