// A 100 MiB video refined through the in-process fake Runway API: above the inline limit,
// so it is uploaded, streamed from the file to the upload address. Timed from the call to
// the transfer's answer, with the process's memory growth over it: the file must never be
// held whole, let alone twice. bench/runway_upload.sh runs it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/runway.h"
#include "peak_rss.h"
#include "runway_bench_service.h"

namespace {
constexpr size_t kVideo = size_t{100} << 20;
}

int main() {
  using namespace kx;
  std::string dir = privateTempDir().value() + "/runway-upload-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string video = dir + "/clip.mp4";
  {
    std::ofstream out(video, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (size_t i = 0; i < kVideo / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  fakeapi::FakeApi fake;
  fake.runway().setKey("bench-key");
  fake.start();
  BenchRunway runway(dir, fake.runway().base(), "bench-key");

  // A small refinement first, so what is measured is the video's share, not the first use
  // of the client, the fake's threads and the allocator.
  std::string small = dir + "/small.mp4";
  std::ofstream(small, std::ios::binary) << std::string(10 << 20, 's');
  if (!runway.service.GenerateVideoRefinement({.videoPath = small, .promptText = "warm-up"})) return 1;

  long before = std::max(currentRssKiB(), peakRssKiB());
  auto started = std::chrono::steady_clock::now();
  auto path = runway.service.GenerateVideoRefinement({.videoPath = video, .promptText = "bench"});
  double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long growth = peakRssKiB() - before;
  if (!path) {
    std::fprintf(stderr, "runway upload bench: %s\n", path.error().message.c_str());
    return 1;
  }
  auto uploads = fake.runway().uploads();
  if (uploads.size() != 2 || uploads[1].size != kVideo) {
    std::fprintf(stderr, "runway upload bench: the upload address did not get the whole file\n");
    return 1;
  }
  std::printf("video upload: %zu MiB in %.3f s = %.0f MB/s (whole refinement: upload creation, transfer, "
              "task, polls, a 4 KiB result); peak memory growth %.1f MiB = %.2f x the file\n",
              kVideo >> 20, whole, kVideo / whole / 1e6, growth / 1024.0, growth * 1024.0 / kVideo);
  std::filesystem::remove_all(dir);
  return 0;
}
