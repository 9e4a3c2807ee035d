#include "services/video/waveform.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/ffmpeg_call.h"
#include "services/video/file_argument.h"
#include "services/video/service.h"

namespace kx {

PeakReducer::PeakReducer(size_t maxBlocks) : maxBlocks_(std::max<size_t>(2, maxBlocks & ~size_t{1})) {
  // Reserved, not touched: only the pages the sound fills become resident, and the vector
  // never holds an old and a new copy while it grows.
  blocks_.reserve(maxBlocks_);
}

void PeakReducer::add(int16_t sample) {
  auto magnitude = static_cast<uint16_t>(sample < 0 ? -static_cast<int>(sample) : sample);
  partial_ = std::max(partial_, magnitude);
  ++samples_;
  if (++inPartial_ < width_) return;
  blocks_.push_back(partial_);
  partial_ = 0;
  inPartial_ = 0;
  if (blocks_.size() < maxBlocks_) return;
  for (size_t i = 0; i < blocks_.size() / 2; ++i) blocks_[i] = std::max(blocks_[2 * i], blocks_[2 * i + 1]);
  blocks_.resize(blocks_.size() / 2);
  width_ *= 2;
}

void PeakReducer::append(std::string_view bytes) {
  auto sampleAt = [](unsigned char low, unsigned char high) { return static_cast<int16_t>(low | (high << 8)); };
  size_t at = 0;
  if (oddByte_ && !bytes.empty()) {
    add(sampleAt(*oddByte_, static_cast<unsigned char>(bytes[0])));
    oddByte_.reset();
    at = 1;
  }
  for (; at + 1 < bytes.size(); at += 2) {
    add(sampleAt(static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1])));
  }
  if (at < bytes.size()) oddByte_ = static_cast<unsigned char>(bytes[at]);
}

int PeakReducer::loudestOf(int64_t block) const {
  return static_cast<size_t>(block) < blocks_.size() ? blocks_[static_cast<size_t>(block)] : partial_;
}

std::vector<double> PeakReducer::peaks(int count) const {
  if (count < 1) count = 800;
  std::vector<double> peaks(static_cast<size_t>(count), 0.0);
  const int64_t n = samples_;
  if (n == 0) return peaks;
  const double perBucket = static_cast<double>(n) / count;
  // Integer magnitudes until the end: the loudest sample decides, the division comes once.
  std::vector<int> loudest(static_cast<size_t>(count), 0);
  int overall = 0;
  for (int i = 0; i < count; ++i) {
    auto start = static_cast<int64_t>(i * perBucket);
    auto end = std::min(n, static_cast<int64_t>((i + 1) * perBucket));
    int peak = 0;
    for (int64_t block = start / width_; start < end && block <= (end - 1) / width_; ++block) {
      peak = std::max(peak, loudestOf(block));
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

Result<std::vector<double>> VideoService::GenerateWaveformData(const std::string& path, int count) {
  if (count > kMaxWaveformPeaks) return failf("too many waveform peaks: {} asked, at most {}", count, kMaxWaveformPeaks);
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail(ErrorCode::unavailable, "ffmpeg not available");
  // A video without sound is still one to put a new sound under: its waveform is flat. ffmpeg
  // would refuse to decode nothing, so the probe decides before it runs.
  MediaInfo info = TRY(GetMediaInfo(path));
  PeakReducer reducer;
  if (!info.hasAudio) return reducer.peaks(count);
  // On a pipe ffmpeg flushes every packet (a few hundred bytes at 8 kHz), which doubles the
  // decode's time in wake-ups; "-flush_packets 0" lets it fill its buffer first. Peaks of a
  // decode that was cut short would pass for the whole sound: only a whole run gives any.
  TRY_VOID(callFFmpeg(FFmpegCall{
      .argv = {ffmpeg, "-nostdin", "-v", "error", "-i", fileArgument(path), "-ac", "1", "-f", "s16le", "-acodec",
               "pcm_s16le", "-ar", "8000", "-flush_packets", "0", "pipe:1"},
      .failed = "waveform decode failed",
      .deadline = std::chrono::steady_clock::now() + decodeLimit(path),
      .onStdout = [&reducer](std::string_view chunk) { reducer.append(chunk); },
  }));
  return reducer.peaks(count);
}

}  // namespace kx
