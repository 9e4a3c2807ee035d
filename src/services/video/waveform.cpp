#include "services/video/waveform.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "core/process.h"
#include "services/video/file_argument.h"
#include "services/video/video_service.h"

namespace kx {

void PcmBuffer::append(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t offset = bytes_ % kBlock;
    if (offset == 0) blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlock));
    size_t n = std::min(bytes.size(), kBlock - offset);
    std::memcpy(blocks_.back().get() + offset, bytes.data(), n);
    bytes_ += n;
    bytes.remove_prefix(n);
  }
}

std::vector<double> waveformPeaks(const PcmBuffer& pcm, int count) {
  if (count < 1) count = 800;
  std::vector<double> peaks(static_cast<size_t>(count), 0.0);
  const int64_t n = pcm.samples();
  if (n == 0) return peaks;
  const double perBucket = static_cast<double>(n) / count;
  // Integer magnitudes until the end: the loudest sample decides, the division comes once.
  std::vector<int> loudest(static_cast<size_t>(count), 0);
  int overall = 0;
  for (int i = 0; i < count; ++i) {
    auto start = static_cast<int64_t>(i * perBucket);
    auto end = std::min(n, static_cast<int64_t>((i + 1) * perBucket));
    int peak = 0;
    for (int64_t j = start; j < end; ++j) {
      int16_t sample = pcm.sample(j);
      peak = std::max(peak, sample < 0 ? -static_cast<int>(sample) : static_cast<int>(sample));
    }
    loudest[static_cast<size_t>(i)] = peak;
    overall = std::max(overall, peak);
  }
  if (overall == 0) return peaks;
  for (size_t i = 0; i < peaks.size(); ++i) peaks[i] = static_cast<double>(loudest[i]) / overall;
  return peaks;
}

namespace {

// The decode runs at hundreds of times real time, reading the file once: a minute plus a
// second per MiB covers any file a user would draw, and bounds a pipe that never ends.
std::chrono::seconds decodeLimit(const std::string& path) {
  struct stat st {};
  off_t bytes = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  return std::chrono::minutes(1) + std::chrono::seconds(bytes >> 20);
}

// A drawn waveform needs a peak per pixel or so; far more only costs memory: 20 million
// peaks took 1.4 GB between the buckets and the reply.
constexpr int kMaxWaveformPeaks = 200'000;

}  // namespace

Result<std::vector<double>> VideoService::GenerateWaveformData(std::string path, int count) {
  if (count > kMaxWaveformPeaks) return failf("too many waveform peaks: {} asked, at most {}", count, kMaxWaveformPeaks);
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail("ffmpeg not available");
  PcmBuffer pcm;
  // The exit status says nothing useful here: a file without sound decodes to nothing.
  // On a pipe ffmpeg flushes every packet (a few hundred bytes at 8 kHz), which doubles the
  // decode's time in wake-ups; "-flush_packets 0" lets it fill its buffer first.
  auto run = runProcess(ProcessSpec{
      .argv = {ffmpeg, "-i", fileArgument(path), "-ac", "1", "-f", "s16le", "-acodec", "pcm_s16le", "-ar", "8000",
               "-v", "quiet", "-flush_packets", "0", "pipe:1"},
      .deadline = std::chrono::steady_clock::now() + decodeLimit(path),
      .onStdout = [&pcm](std::string_view chunk) { pcm.append(chunk); },
  });
  if (!run) return std::unexpected(run.error());
  return waveformPeaks(pcm, count);
}

}  // namespace kx
