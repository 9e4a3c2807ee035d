#pragma once
// FFmpegService: finds ffmpeg and ffprobe in the background, keeps the readiness status
// the page shows, chooses the video encoder, and downloads a known static build. It is
// first in the wiring's list, and the wiring hands it to every service that runs ffmpeg;
// they read its paths when they need them.
//
// Detection runs as two detached threads that hold the service by shared_ptr: a watcher
// that waits for the search or the deadline (publishing the timeout, and leaving the
// search to replace it), and the search itself (locate.h: beside the program, then the
// PATH, then the download folder), which ends with the encoder listing (encoder.h).
// WaitReady returns when detection has ended; WaitLocated as soon as the paths are
// settled, so kadrilux-render checks and draws a job beside the listing. The search runs
// niced (FFmpegSettings::searchNiceness), so the window starts first.
//
// Every accepted change is sent as "ffmpeg:status"; the events' gate drops those sent
// before the page is ready, so the wiring asks for the status again once it opens.
// download.h puts the static build in place only once its digest matches.
// Everything the outside decides (download base, digests, folders, program path, PATH,
// limits) is an FFmpegSettings member, so tests aim it at temporary folders and an
// in-process server (tests/support/local_http_server.h). `make package` lays copies of the
// system's ffmpeg and ffprobe beside the program, where the search looks first.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/done_signal.h"
#include "core/events.h"
#include "core/http_client.h"
#include "core/page_methods.h"
#include "core/service.h"
#include "services/ffmpeg/status.h"

namespace kx {

struct FFmpegSettings {
  // Release b6.1.1 of a public project that publishes static FFmpeg builds.
  std::string downloadBase = "https://github.com/eugeneware/ffmpeg-static/releases/download/b6.1.1/";
  std::string ffmpegSha256 = "e7e7fb30477f717e6f55f9180a70386c62677ef8a4d4d1a5d948f4098aa3eb99";
  std::string ffprobeSha256 = "4f231a1960d83e403d08f7971e271707bec278a9ae18e21b8b5b03186668450d";
  std::string licenseSha256 = "8ceb4b9ee5adedde47b31e975c1d90c73ad27b6b165a1dcd80c7c545eb65b903";
  // "bin" in the data directory when empty.
  std::string downloadDir;
  // The running program's path and the PATH value, read from the system when unset.
  std::optional<std::string> programPath;
  std::optional<std::string> pathValue;
  std::chrono::milliseconds detectionLimit{60'000};
  std::chrono::milliseconds encoderListingLimit{10'000};
  // Above 0, every encode gets "-threads" with it: the headless renderer shares the cores
  // among the jobs it runs at once. 0 leaves the choice to ffmpeg, as the app does.
  int encoderThreads = 0;
  // The search and its encoder listing run at this niceness: the app's window starts first
  // on as few as two cores; kadrilux-render, which waits for the listing, leaves it at 0.
  int searchNiceness = 10;
};

class FFmpegService final : public Service, public std::enable_shared_from_this<FFmpegService> {
 public:
  FFmpegService(FrontendEvents& events, FFmpegSettings settings);

  static constexpr std::string_view kPageName = "FFmpegService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"GetStatus", &FFmpegService::GetStatus},
                      PageMethod{"Redetect", &FFmpegService::Redetect},
                      PageMethod{"DownloadFFmpeg", &FFmpegService::DownloadFFmpeg}};
  }
  void bindMethods(MethodTable& methods) override;
  // Starts detection in the background and returns at once.
  Result<void> startup() override;
  // Aborts a running download and encoder listing; the app is going away.
  void shutdown() override;

  // The snapshot GetStatus answers, taken under the read lock.
  FFmpegStatus status() const;
  Result<FFmpegStatus> GetStatus() { return status(); }
  Result<void> Redetect();
  Result<void> DownloadFFmpeg();

  void EmitStatus();
  std::string FFmpegPath() const;
  std::string FFprobePath() const;
  // The encoder arguments for a quality, for the encoder the last detection chose (and the
  // settings' thread count), so a service that encodes asks its FFmpeg dependency rather
  // than the encoder table. Lists the encoders first when no listing of this ffmpeg has
  // answered yet.
  [[nodiscard]] std::vector<std::string> EncoderArgs(std::string_view quality, bool stillImage) const;
  // Returns once the current detection has ended, whatever its outcome, or fails with
  // "cancelled" when `stop` fires first.
  Result<void> WaitReady(std::stop_token stop) const;
  // The same, but returns as soon as the search has settled the programs' paths, while the
  // encoder listing may still run: a caller that reads or probes before it encodes works
  // beside the listing, and EncoderArgs waits for the listing's answer.
  Result<void> WaitLocated(std::stop_token stop) const;

  [[nodiscard]] const std::string& downloadDir() const { return settings_.downloadDir; }

 private:
  FFmpegStatus snapshotLocked() const;
  Result<void> waitFor(std::shared_ptr<DoneSignal> FFmpegService::*signal, std::stop_token stop) const;
  void publish(std::string_view state, std::string_view phase, std::string_view message, int percent,
               std::string_view errorDetail = {});
  void addWarning(std::string warning);
  void startDetection();
  void detect();
  void search(std::chrono::steady_clock::time_point deadline, DoneSignal& located);

  FrontendEvents& events_;
  FFmpegSettings settings_;
  HttpClient downloads_;
  std::stop_source shutdown_;
  std::atomic<bool> downloading_{false};

  std::mutex publishOrder_;  // status events leave in the order their states were set
  mutable std::shared_mutex mu_;
  std::string ffmpegPath_;
  std::string ffprobePath_;
  std::string state_ = "detecting";
  std::string phase_ = "starting";
  std::string message_;
  int percent_ = 0;
  std::string detectErr_;
  std::vector<std::string> searched_;
  std::vector<std::string> warnings_;
  std::shared_ptr<DoneSignal> done_ = std::make_shared<DoneSignal>();
  std::shared_ptr<DoneSignal> located_ = std::make_shared<DoneSignal>();
  bool detecting_ = false;
  // Whether the encoder in use came from this ffmpeg's own listing.
  mutable std::atomic<bool> encoderListed_{false};
};

}  // namespace kx
