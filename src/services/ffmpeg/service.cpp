#include "services/ffmpeg/service.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/data_dir.h"
#include "core/files.h"
#include "core/log.h"
#include "services/ffmpeg/download.h"
#include "services/ffmpeg/encoder.h"
#include "services/ffmpeg/locate.h"

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

std::string joined(const std::string& folder, const char* name) { return (std::filesystem::path(folder) / name).string(); }

}  // namespace

FFmpegService::FFmpegService(FrontendEvents& events, FFmpegSettings settings)
    : events_(events), settings_(std::move(settings)), downloads_(settings_.downloadBase) {
  if (settings_.downloadDir.empty()) settings_.downloadDir = joined(DataDir(), "bin");
}

void FFmpegService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<void> FFmpegService::startup() {
  startDetection();
  return {};
}

void FFmpegService::shutdown() { shutdown_.request_stop(); }

FFmpegStatus FFmpegService::snapshotLocked() const {
  return FFmpegStatus{.available = !ffmpegPath_.empty(),
                      .ffmpegPath = ffmpegPath_,
                      .ffprobePath = ffprobePath_,
                      .state = state_,
                      .phase = phase_,
                      .message = message_,
                      .percent = percent_,
                      .error = detectErr_,
                      .searched = searched_,
                      .warnings = warnings_};
}

std::vector<std::string> FFmpegService::EncoderArgs(std::string_view quality, bool stillImage) const {
  // An export that comes while the detection is listing waits for that listing rather than
  // starting a second one beside it. After a listing that failed (a machine too busy to
  // answer within the limit) it lists the encoders itself: the guessed encoder is one this
  // ffmpeg may not have, and every export would fail on it.
  if (!encoderListed_.load()) {
    std::shared_ptr<DoneSignal> detection;
    {
      std::shared_lock lock(mu_);
      if (detecting_) detection = done_;
    }
    if (detection) detection->waitUntil(Clock::now() + settings_.encoderListingLimit);
  }
  if (std::string ffmpeg = FFmpegPath(); !encoderListed_.load() && !ffmpeg.empty()) {
    auto warning = ffmpeg::detectEncoder(ffmpeg, {.deadline = Clock::now() + settings_.encoderListingLimit,
                                                  .limit = settings_.encoderListingLimit,
                                                  .stop = shutdown_.get_token()});
    if (!warning) encoderListed_.store(true);
  }
  auto args = ffmpeg::currentEncoderArgs(quality, stillImage);
  if (settings_.encoderThreads > 0) args.insert(args.end(), {"-threads", std::to_string(settings_.encoderThreads)});
  return args;
}

FFmpegStatus FFmpegService::status() const {
  std::shared_lock lock(mu_);
  return snapshotLocked();
}

void FFmpegService::EmitStatus() { events_.EmitToFrontend<events::FFmpegStatusChanged>(status()); }

std::string FFmpegService::FFmpegPath() const {
  std::shared_lock lock(mu_);
  return ffmpegPath_;
}

std::string FFmpegService::FFprobePath() const {
  std::shared_lock lock(mu_);
  return ffprobePath_;
}

Result<void> FFmpegService::WaitReady(std::stop_token stop) const { return waitFor(&FFmpegService::done_, std::move(stop)); }

Result<void> FFmpegService::WaitLocated(std::stop_token stop) const { return waitFor(&FFmpegService::located_, std::move(stop)); }

Result<void> FFmpegService::waitFor(std::shared_ptr<DoneSignal> FFmpegService::*signal, std::stop_token stop) const {
  // The signal of the current detection, taken under the lock: a Redetect replaces it.
  std::shared_ptr<DoneSignal> current;
  {
    std::shared_lock lock(mu_);
    current = this->*signal;
  }
  if (!current->wait(std::move(stop))) return fail(ErrorCode::cancelled, "cancelled");
  return {};
}

void FFmpegService::publish(std::string_view state, std::string_view phase, std::string_view message, int percent,
                            std::string_view errorDetail) {
  // Held until the event is out: a search that outlived its deadline publishes from its own
  // thread, and its "detecting" must not reach the page after the final status it lost to.
  std::lock_guard order(publishOrder_);
  FFmpegStatus snapshot;
  {
    std::unique_lock lock(mu_);
    // A search that outlived its deadline must not drag a final status back to "detecting".
    if (state_ != "detecting" && state == "detecting") return;
    state_ = state;
    phase_ = phase;
    message_ = message;
    percent_ = percent;
    if (!errorDetail.empty()) detectErr_ = errorDetail;
    snapshot = snapshotLocked();
  }
  if (!errorDetail.empty()) log::linef("[FFmpeg] {}", errorDetail);
  events_.EmitToFrontend<events::FFmpegStatusChanged>(snapshot);
}

void FFmpegService::addWarning(std::string warning) {
  {
    std::unique_lock lock(mu_);
    warnings_.push_back(warning);
  }
  log::linef("[FFmpeg] {}", warning);
}

Result<void> FFmpegService::Redetect() {
  {
    std::unique_lock lock(mu_);
    if (detecting_) return {};
    done_ = std::make_shared<DoneSignal>();
    located_ = std::make_shared<DoneSignal>();
    state_ = "detecting";
    phase_ = "starting";
    detectErr_.clear();
    warnings_.clear();
  }
  startDetection();
  return {};
}

void FFmpegService::startDetection() {
  {
    // Set here rather than in the task so that a Redetect right after cannot double it.
    std::unique_lock lock(mu_);
    detecting_ = true;
  }
  encoderListed_.store(false);
  std::thread([self = shared_from_this()] {
    // The `ffmpeg -encoders` the search starts inherits this thread's niceness.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), self->settings_.searchNiceness);
    self->detect();
  }).detach();
}

// The deadline watcher: the search runs on a task of its own and is left running when
// the deadline passes; its final status then replaces the timeout.
void FFmpegService::detect() {
  std::shared_ptr<DoneSignal> done, located;
  {
    std::shared_lock lock(mu_);
    done = done_;
    located = located_;
  }
  auto deadline = Clock::now() + settings_.detectionLimit;
  auto searchEnded = std::make_shared<DoneSignal>();
  std::thread([self = shared_from_this(), deadline, searchEnded, located] {
    self->search(deadline, *located);
    searchEnded->fire();
  }).detach();

  if (!searchEnded->waitUntil(deadline)) {
    std::string phase;
    {
      std::shared_lock lock(mu_);
      phase = phase_;
    }
    auto [message, detail] = ffmpeg::timeoutTexts(settings_.detectionLimit, phase);
    publish("error", "timed-out", message, 100, detail);
  }
  // A search past its deadline never settled the paths; waiting for them ends with it.
  located->fire();
  std::unique_lock lock(mu_);
  detecting_ = false;
  if (done_ == done) done->fire();
}

void FFmpegService::search(Clock::time_point deadline, DoneSignal& located) {
  publish("detecting", "locating-packaged", "Looking for bundled FFmpeg...", 10);
  ffmpeg::SearchPlaces places{
      .packaged = ffmpeg::packagedFolders(settings_.programPath.value_or(ffmpeg::runningProgramPath())),
      .pathValue = settings_.pathValue.value_or(std::getenv("PATH") ? std::getenv("PATH") : ""),
      .downloadDir = settings_.downloadDir};
  {
    std::unique_lock lock(mu_);
    searched_ = places.folders();
  }
  publish("detecting", "searching-path", "Searching PATH for FFmpeg...", 30);
  std::string ffmpegPath = ffmpeg::resolveProgram("ffmpeg", places);
  std::string ffprobePath = ffmpeg::resolveProgram("ffprobe", places);
  {
    std::unique_lock lock(mu_);
    ffmpegPath_ = ffmpegPath;
    ffprobePath_ = ffprobePath;
  }
  located.fire();
  if (!ffmpegPath.empty()) log::linef("[FFmpeg] Found ffmpeg: {}", ffmpegPath);
  if (!ffprobePath.empty()) log::linef("[FFmpeg] Found ffprobe: {}", ffprobePath);

  if (ffmpegPath.empty()) {
    publish("missing", "done", "FFmpeg was not found on this system.", 100);
    return;
  }
  publish("detecting", "probing-encoders", "Checking available video encoders...", 55);
  auto warning = ffmpeg::detectEncoder(
      FFmpegPath(), {.deadline = deadline, .limit = settings_.encoderListingLimit, .stop = shutdown_.get_token()});
  if (warning) addWarning(std::move(*warning));
  encoderListed_.store(!warning);
  publish("ready", "done", "FFmpeg ready.", 100);
}

Result<void> FFmpegService::DownloadFFmpeg() {
  if (downloading_.exchange(true)) return fail("an FFmpeg download is already running");
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false); }
  } release{downloading_};

  const std::string& dir = settings_.downloadDir;
  TRY_WITH(makeDirs(dir, 0755), "failed to create bin directory");
  auto fetch = [&](const char* artifact, const std::string& destination, const std::string& digest) {
    return ffmpeg::downloadFile(downloads_, downloads_.resolve(artifact), destination, digest, events_,
                                shutdown_.get_token());
  };

  std::string ffmpegDest = joined(dir, "ffmpeg");
  log::linef("[FFmpeg] Downloading ffmpeg from {} to {}", downloads_.resolve("ffmpeg-linux-x64"), ffmpegDest);
  TRY_WITH(fetch("ffmpeg-linux-x64", ffmpegDest, settings_.ffmpegSha256), "failed to download ffmpeg");
  if (::chmod(ffmpegDest.c_str(), 0755) != 0) {
    return std::unexpected(fileError("chmod", ffmpegDest, errno).wrap("failed to chmod ffmpeg"));
  }
  {
    std::unique_lock lock(mu_);
    ffmpegPath_ = ffmpegDest;
  }
  log::linef("[FFmpeg] Downloaded ffmpeg to {}", ffmpegDest);

  // ffprobe is optional: only probing falls back without it.
  std::string ffprobeDest = joined(dir, "ffprobe");
  if (fetch("ffprobe-linux-x64", ffprobeDest, settings_.ffprobeSha256)) {
    ::chmod(ffprobeDest.c_str(), 0755);
    {
      std::unique_lock lock(mu_);
      ffprobePath_ = ffprobeDest;
    }
    log::linef("[FFmpeg] Downloaded ffprobe to {}", ffprobeDest);
  }

  TRY_WITH(fetch("linux-x64.LICENSE", joined(dir, "FFMPEG-LICENSE.txt"), settings_.licenseSha256),
           "failed to download FFmpeg license notice");
  return {};
}

}  // namespace kx
