// Detection to "ready" with the real ffmpeg on the PATH; the encoder listing dominates.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "core/events.h"
#include "services/ffmpeg/service.h"

namespace {

void BM_FFmpegDetectionToReady(benchmark::State& state) {
  auto downloads = std::filesystem::temp_directory_path() / "kadrilux-bench-downloads";
  kx::FrontendEvents events;  // no sink: events cost nothing here
  kx::FFmpegSettings settings;
  settings.downloadDir = downloads.string();
  for (auto _ : state) {
    auto service = std::make_shared<kx::FFmpegService>(events, settings);
    if (!service->startup() || !service->WaitReady(std::stop_token{}) || service->status().state != "ready") {
      state.SkipWithError("detection did not reach ready");
      return;
    }
  }
}
BENCHMARK(BM_FFmpegDetectionToReady)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The bare command detection wraps, for the ratio: what is left is our own overhead.
void BM_BareEncoderListing(benchmark::State& state) {
  for (auto _ : state) {
    if (std::system("ffmpeg -hide_banner -encoders >/dev/null 2>&1") != 0) {
      state.SkipWithError("ffmpeg -encoders failed");
      return;
    }
  }
}
BENCHMARK(BM_BareEncoderListing)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
