#pragma once
// CaptionService: a clip's speech as timed words, by the offline recogniser or by Google's
// Gemini model, and those words written out as a subtitle file. One transcription at a
// time; Cancel stops it (the ffmpeg child is killed, a pending request ends).

#include <memory>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/job_slot.h"
#include "core/page_methods.h"
#include "core/service.h"
#include "services/captions/words.h"
#include "services/ffmpeg/service.h"
#include "services/fileaccess/manager.h"
#include "services/genai/api.h"

namespace kx {

class PreferencesService;

struct CaptionServiceDeps {
  FrontendEvents& events;
  std::shared_ptr<FFmpegService> ffmpeg;
  std::shared_ptr<PreferencesService> prefs;  // the Google key
  fileaccess::Manager& files;
};

struct CaptionServiceSettings {
  genai::Settings api;
  // Where the offline model lies (Debian's pocketsphinx-en-us).
  std::string modelDir;
  // The most audio (as FLAC) sent to Google in one request; 0 keeps the default.
  size_t inlineAudioLimit = 0;
};

class CaptionService final : public Service {
 public:
  CaptionService(CaptionServiceDeps deps, CaptionServiceSettings settings);

  static constexpr std::string_view kPageName = "CaptionService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"Transcribe", &CaptionService::Transcribe},
                      PageMethod{"Cancel", &CaptionService::Cancel},
                      PageMethod{"ExportSubtitles", &CaptionService::ExportSubtitles}};
  }
  void bindMethods(MethodTable& methods) override;
  // Stops a running transcription and refuses later ones.
  void shutdown() override;

  // engine: "offline" or "google". Sends "captions:progress" {percent, stage} while it runs.
  Result<std::vector<captions::TimedWord>> Transcribe(std::string mediaPath, std::string engine);
  Result<void> Cancel();
  // format: "srt" or "vtt"; the file is replaced whole or not at all. Returns the path written.
  Result<std::string> ExportSubtitles(std::vector<captions::TimedWord> words, std::string path, std::string format);

 private:
  void progress(double percent, std::string_view stage);

  FrontendEvents& events_;
  std::shared_ptr<FFmpegService> ffmpeg_;
  fileaccess::Manager& files_;
  genai::GoogleApi google_;
  std::string modelDir_;
  size_t inlineAudioLimit_;
  JobSlot slot_{JobRefusals{.busy = "a transcription is already running", .closing = "the app is shutting down"}};
};

}  // namespace kx
