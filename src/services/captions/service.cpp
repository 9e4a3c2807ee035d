/*
 * Serves the page's caption calls: transcribing a media file with one of two engines, and writing
 * timed words out as a subtitle file. A transcription passes its checks, claims the slot, then
 * runs its engine on the calling thread with the claim's stop token and a callback that sends
 * progress to the page. Exporting is separate: it works on the words it is given and needs no
 * earlier transcription.
 */
#include "services/captions/service.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "services/captions/audio_source.h"
#include "services/captions/google.h"
#include "services/captions/offline.h"
#include "services/captions/recognizer.h"
#include "services/captions/subtitles.h"

namespace kx {

using captions::TimedWord;

namespace {

// A subtitle file's times are hours, minutes and seconds; a day is more than any clip
// this app makes, and a time past it is a mistake, not a subtitle.
constexpr double kMaxSubtitleSeconds = 24 * 60 * 60;

}  // namespace

// An empty model folder or an inline limit of zero in the settings selects the built-in default.
CaptionService::CaptionService(CaptionServiceDeps deps, CaptionServiceSettings settings)
    : events_(deps.events),
      ffmpeg_(std::move(deps.ffmpeg)),
      files_(deps.files),
      google_(std::move(settings.api), std::move(deps.prefs), deps.files, deps.events),
      modelDir_(settings.modelDir.empty() ? captions::kDefaultModelDir : std::move(settings.modelDir)),
      inlineAudioLimit_(settings.inlineAudioLimit ? settings.inlineAudioLimit : captions::kInlineAudioLimit) {}

void CaptionService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

void CaptionService::shutdown() {
  slot_.close();
  google_.cancelAll();
}

Result<void> CaptionService::Cancel() {
  // The slot reaches the running job through its stop token, which both engines hand to ffmpeg;
  // the next call ends requests under way to Google. The result is success whether or not anything
  // was running.
  slot_.cancel();
  google_.cancelAll();
  return {};
}

void CaptionService::progress(double percent, std::string_view stage) {
  events_.EmitToFrontend<events::CaptionsProgressed>({.percent = percent, .stage = std::string(stage)});
}

Result<std::vector<TimedWord>> CaptionService::Transcribe(const std::string& mediaPath, std::string engine) {
  // The engine choice further down treats whatever is not "offline" as Google, so a new engine
  // needs a change in both places.
  if (engine != "offline" && engine != "google") {
    return failf("unknown transcription engine {}: use \"offline\" or \"google\"", quote(engine));
  }
  // Before any work: the page shows this at once.
  if (engine == "google") TRY_VOID(google_.key());
  if (mediaPath.empty()) return fail("missing media path");
  // Absolute, so ffmpeg never reads a name like "-x" or "concat:" as anything but a file.
  std::string path = absoluteClean(mediaPath);
  // Held until the function returns, so it covers the checks below and the whole of ffmpeg's
  // reading.
  fileaccess::Lease lease(TRY(files_.Acquire({path})));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(fileError("stat", path, errno));
  // stat follows symbolic links, so a link to a regular file passes, while a folder, pipe or
  // device is refused.
  if (!S_ISREG(st.st_mode)) return failf("not a media file: {}", quote(path));
  std::string ffmpeg = ffmpeg_->FFmpegPath();
  if (ffmpeg.empty()) return fail(ErrorCode::unavailable, "ffmpeg not available");
  // Claimed after the checks, so a request that fails them never occupies the slot; held until the
  // engine has returned.
  auto claim = TRY(slot_.claim());

  auto started = std::chrono::steady_clock::now();
  auto report = [this](double percent, std::string_view stage) { progress(percent, stage); };
  Result<std::vector<TimedWord>> words =
      engine == "offline"
          ? captions::transcribeOffline({.ffmpeg = ffmpeg, .path = path, .modelDir = modelDir_, .stop = claim.token(),
                                         .progress = report})
          : captions::transcribeWithGoogle(google_, {.ffmpeg = ffmpeg, .path = path, .stop = claim.token(),
                                                     .inlineLimit = inlineAudioLimit_, .progress = report});
  if (!words) {
    // A cancelled run comes through here too, as an error like the others.
    log::linef("[Captions] Transcription of {} ({}) failed: {}", quote(path), engine, words.error().message);
    return words;
  }
  // Sent on success alone: the offline engine stops at 99 and the Google engine at 90.
  progress(100, "done");
  log::linef("[Captions] Transcribed {} ({}): {} words in {} ms", quote(path), engine, words->size(),
             std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  return words;
}

Result<std::string> CaptionService::ExportSubtitles(const std::vector<TimedWord>& words, std::string path,
                                                    const std::string& format) {
  // Checked before any text is built: a time of 1e300 seconds has no hours and minutes.
  TRY_WITH(captions::checkWords(words, kMaxSubtitleSeconds), "cannot write these captions");
  // Built before the disk is touched, so a failure here leaves an existing file as it was.
  std::string text = TRY(captions::subtitleText(words, format));
  if (path.empty()) return fail("missing subtitle path");
  // For "srt" the extension passed is ".srt". The path that comes back replaces the caller's, and
  // the lease, the write and the return value all use it.
  path = TRY(checkOutputPath(path, "." + format, format + " subtitle file"));
  std::string folder = std::filesystem::path(path).parent_path().string();
  fileaccess::Lease lease(TRY(files_.Acquire({folder, path})));
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link is refused even when it leads to a regular
  // file. A path that does not exist yet fails lstat and goes on to be created.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return failf("will not replace {}: it is not a regular file", quote(path));
  }
  TRY_WITH(replaceFileAtomic(path, text, 0644), "write subtitles");
  log::linef("[Captions] Wrote {} ({} words)", quote(path), words.size());
  return path;
}

}  // namespace kx
