// The video service beside the bare programs it wraps, on media made here:
// - an image-to-video export (1080 × 1080 PNG, 60 s of audio) beside ffmpeg run directly
//   with the export's own command line on the same inputs;
// - waveform peaks of a 60-minute MP3 and of 12 hours of silent FLAC beside the bare
//   decode to /dev/null;
// - the media route: one 1 GiB file streamed over loopback, and random 1 MiB ranges.
// bench/video.sh runs these and prints the ratios the targets are set in.

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/files.h"
#include "host/page_server.h"
#include "services/ffmpeg/encoder.h"
#include "services/video/export_args.h"
#include "services/video/job.h"
#include "services/video/service.h"
#include "peak_rss.h"

namespace {

namespace fs = std::filesystem;
using kx::VideoService;

std::string scratch(const std::string& name) { return kx::privateTempDir().value() + "/video-bench-" + name; }

// Runs a program to its end with standard output (and error, unless kept) sent to /dev/null.
int runQuiet(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

const std::string& made(const std::string& name, const std::vector<std::string>& generator) {
  static std::map<std::string, std::string> files;
  auto& path = files[name];
  if (path.empty()) {
    path = scratch(name);
    if (!fs::exists(path)) {
      std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
      argv.insert(argv.end(), generator.begin(), generator.end());
      argv.push_back(path);
      runQuiet(argv);
    }
  }
  return path;
}

const std::string& squareImage() {
  return made("square.png", {"-f", "lavfi", "-i", "testsrc=size=1080x1080", "-frames:v", "1"});
}
const std::string& minuteOfAudio() { return made("minute.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=60"}); }
const std::string& hourOfAudio() {
  return made("hour.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3600", "-b:a", "128k"});
}

// One service with the real FFmpeg service, detected once.
struct Backend {
  kx::FrontendEvents events;
  kx::fileaccess::Manager files = *kx::fileaccess::Manager::New(scratch("data"));
  kx::MediaAllowList allowList;
  std::shared_ptr<kx::FFmpegService> ffmpeg;
  std::shared_ptr<VideoService> video;

  Backend() {
    kx::FFmpegSettings settings;
    settings.downloadDir = scratch("downloads");
    ffmpeg = std::make_shared<kx::FFmpegService>(events, settings);
    (void)ffmpeg->startup();
    std::stop_source never;
    (void)ffmpeg->WaitReady(never.get_token());
    video = std::make_shared<VideoService>(kx::VideoServiceDeps{
        .events = events, .ffmpeg = ffmpeg, .files = files, .allowList = allowList, .dialogs = {}, .opener = {}});
  }
  static Backend& get() {
    static Backend backend;
    return backend;
  }
};

kx::ImageVideoOpts exportOptions(const std::string& output) {
  return {.imagePath = squareImage(), .audioPath = minuteOfAudio(), .outputPath = output, .quality = "medium"};
}

void removeExport(const std::string& output) {
  for (const auto& p : {output, output + ".provenance.json", output + ".provenance"}) fs::remove_all(p);
}

void BM_ExportImageToVideo(benchmark::State& state) {
  auto& backend = Backend::get();
  std::string output = scratch("export.mp4");
  for (auto _ : state) {
    removeExport(output);
    auto done = backend.video->MakeVideoFromImage(exportOptions(output));
    if (!done) state.SkipWithError(done.error().message.c_str());
  }
  removeExport(output);
}
BENCHMARK(BM_ExportImageToVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same command line the export runs, on the original inputs, without staging.
void BM_ExportBareFFmpeg(benchmark::State& state) {
  auto& backend = Backend::get();
  std::string output = scratch("bare.mp4");
  auto args = kx::imageToVideoArgs(exportOptions(output), kx::ffmpeg::currentEncoderArgs("medium", true));
  auto argv = kx::exportCommandLine(backend.ffmpeg->FFmpegPath(), args);
  for (auto _ : state) {
    if (runQuiet(argv) != 0) state.SkipWithError("ffmpeg failed");
  }
  fs::remove(output);
}
BENCHMARK(BM_ExportBareFFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Twelve hours of silence: 7 MB of FLAC that decodes to 691 MB of samples at 8 kHz, which
// the waveform reduces while they stream in.
const std::string& twelveHoursOfSilence() {
  return made("twelve-hours.flac", {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "43200"});
}

// 800 peaks of a file through the service, with the process's high-water mark and its
// growth over the runs (each waveform benchmark runs in a process of its own for that).
void waveformOf(benchmark::State& state, const std::string& input) {
  auto& backend = Backend::get();
  long before = peakRssKiB();
  for (auto _ : state) {
    auto peaks = backend.video->GenerateWaveformData(input, 800);
    if (!peaks || peaks->size() != 800) state.SkipWithError(peaks ? "not 800 peaks" : peaks.error().message.c_str());
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peakRssKiB()) / 1024.0;
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakRssKiB() - before) / 1024.0;
}

// The decode the waveform wraps, to /dev/null.
void bareDecodeOf(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    runQuiet({Backend::get().ffmpeg->FFmpegPath(), "-i", input, "-ac", "1", "-f", "s16le", "-acodec", "pcm_s16le",
              "-ar", "8000", "-v", "quiet", "pipe:1"});
  }
}

void BM_WaveformHour(benchmark::State& state) { waveformOf(state, hourOfAudio()); }
BENCHMARK(BM_WaveformHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_WaveformHourBareDecode(benchmark::State& state) { bareDecodeOf(state, hourOfAudio()); }
BENCHMARK(BM_WaveformHourBareDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_WaveformTwelveHours(benchmark::State& state) { waveformOf(state, twelveHoursOfSilence()); }
BENCHMARK(BM_WaveformTwelveHours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_WaveformTwelveHoursBareDecode(benchmark::State& state) { bareDecodeOf(state, twelveHoursOfSilence()); }
BENCHMARK(BM_WaveformTwelveHoursBareDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The page server with the service as its route, serving a 1 GiB file from its folder.
struct RouteServer {
  static constexpr size_t kSize = size_t{1} << 30;
  std::string secret = kx::randomSecret();
  kx::PageServer server{kx::PageServerOptions{.secret = secret}};
  std::string file = scratch("route-1g.bin");
  std::string url;
  httplib::Headers headers;

  RouteServer() {
    if (!fs::exists(file) || fs::file_size(file) != kSize) {
      std::FILE* out = std::fopen(file.c_str(), "wb");
      std::string chunk(1 << 20, 'k');
      for (size_t done = 0; done < kSize; done += chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), out);
      std::fclose(out);
    }
    server.setMediaRoute(Backend::get().video.get());
    (void)server.start();
    url = *Backend::get().video->GetMediaURL(file);
    headers = {{"Host", "127.0.0.1:" + std::to_string(server.port())},
               {"Cookie", std::string(kx::kSessionCookie) + "=" + secret}};
  }
  static RouteServer& get() {
    static RouteServer route;
    return route;
  }
};

// Reads one whole answer over a plain socket with large reads, the way a media player
// pulls a stream (httplib's own client reads 4 KiB at a time and would measure itself).
size_t streamOnce(int port, const std::string& target, const httplib::Headers& headers) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
  std::string request = "GET " + target + " HTTP/1.1\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 0;
  std::vector<char> buffer(1 << 20);
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  return total;
}

void BM_MediaRouteStream1GiB(benchmark::State& state) {
  auto& route = RouteServer::get();
  long before = peakRssKiB();
  for (auto _ : state) {
    size_t received = streamOnce(route.server.port(), route.url, route.headers);
    if (received < RouteServer::kSize) state.SkipWithError("stream failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RouteServer::kSize));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakRssKiB() - before) / 1024.0;
}
BENCHMARK(BM_MediaRouteStream1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MediaRouteRandomRange(benchmark::State& state) {
  auto& route = RouteServer::get();
  std::mt19937_64 random(42);
  constexpr size_t kRange = 1 << 20;
  std::vector<double> ms;
  for (auto _ : state) {
    size_t first = random() % (RouteServer::kSize - kRange);
    auto headers = route.headers;
    headers.emplace("Range", "bytes=" + std::to_string(first) + "-" + std::to_string(first + kRange - 1));
    auto start = std::chrono::steady_clock::now();
    size_t received = streamOnce(route.server.port(), route.url, headers);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (received < kRange) state.SkipWithError("range failed");
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}
BENCHMARK(BM_MediaRouteRandomRange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
