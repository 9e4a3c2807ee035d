// A 200 MiB Runway video result served by the in-process fake API: the whole generation
// (submission, one poll, the download streamed into the output store, its record) timed,
// and the process's memory growth over it. The video must never be held whole.
// bench/runway_download.sh runs it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/files.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/runway.h"
#include "peak_rss.h"
#include "runway_bench_service.h"

namespace {
constexpr size_t kVideo = size_t{200} << 20;
}

int main() {
  using namespace kx;
  std::string dir = privateTempDir().value() + "/runway-download-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  fakeapi::FakeApi fake;
  fake.runway().setKey("bench-key");
  fake.start();
  BenchRunway runway(dir, fake.runway().base(), "bench-key");

  fake.runway().setScript({.resultBytes = 1 << 20});
  if (!runway.service.GenerateVideo({.promptText = "warm-up"})) return 1;
  fakeapi::Videos::block(2);  // the big video's pattern, made before the baseline

  fake.runway().setScript({.resultBytes = kVideo});
  long before = std::max(currentRssKiB(), peakRssKiB());
  auto started = std::chrono::steady_clock::now();
  auto path = runway.service.GenerateVideo({.promptText = "bench"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long growth = peakRssKiB() - before;
  if (!path) {
    std::fprintf(stderr, "runway download bench: %s\n", path.error().message.c_str());
    return 1;
  }
  if (std::filesystem::file_size(*path) != kVideo) return 1;
  std::printf("video result: %zu MiB in %.3f s = %.0f MB/s (whole generation, fsync included); "
              "peak memory growth %.1f MiB\n",
              kVideo >> 20, seconds, kVideo / seconds / 1e6, growth / 1024.0);
  std::filesystem::remove_all(dir);
  return 0;
}
