#pragma once
// CaptionService: a clip's speech as timed words, by the offline recogniser or by Google's
// Gemini model, and those words written out as a subtitle file.
//
// Transcribe checks the engine, and for "google" the key, before any work, so the page can
// say so at once; the path is made absolute (ffmpeg must never read "-x" or "concat:" as an
// option or protocol), leased, and must be a regular file. One transcription at a time;
// Cancel stops it (the ffmpeg child is killed, a pending request ends). ExportSubtitles
// checks every time before a line of text is built, takes only an absolute path with the
// format's extension, never replaces anything but a regular file, and replaces the file
// whole or not at all.
//
// The engines: offline.h (ffmpeg decodes into the PocketSphinx recogniser, recognizer.h,
// whose library is opened only when first needed, sphinx_library.h; a fixed dither seed
// gives the same words for a clip every time) and google.h (FLAC sent inline up to a
// limit, past it through the files upload of genai/files_upload.h). The Google engine has
// a GoogleApi of its own, so its Cancel never touches a running generation. The caption
// tests speak their sentences with espeak-ng and place each word where espeak-ng says it
// begins (tests/captions/fixture.h): the offline engine is checked against true onsets.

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
  Result<std::vector<captions::TimedWord>> Transcribe(const std::string& mediaPath, std::string engine);
  Result<void> Cancel();
  // format: "srt" or "vtt"; the file is replaced whole or not at all. Returns the path written.
  Result<std::string> ExportSubtitles(const std::vector<captions::TimedWord>& words, std::string path,
                                      const std::string& format);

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
