// Offline transcription of one media file through CaptionService, as the page calls it:
// the model loaded, ffmpeg decoding into the recogniser, the words out. Prints the words'
// count and the wall time; bench/transcribe.sh makes 60 s of speech and runs this under
// /usr/bin/time -v for the peak memory.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stop_token>

#include "core/events.h"
#include "core/files.h"
#include "devhost/memory_secrets.h"
#include "services/captions/service.h"
#include "services/ffmpeg/service.h"
#include "services/preferences.h"

int main(int argc, char** argv) {
  using namespace kx;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MEDIA\n", argv[0]);
    return 2;
  }
  std::string dir = privateTempDir().value() + "/transcribe-bench";
  std::filesystem::create_directories(dir);
  FrontendEvents events;
  FFmpegSettings settings;
  settings.downloadDir = dir + "/bin";
  settings.pathValue = std::getenv("PATH");
  auto ffmpeg = std::make_shared<FFmpegService>(events, settings);
  (void)ffmpeg->startup();
  std::stop_source never;
  if (!ffmpeg->WaitReady(never.get_token())) return 1;
  auto files = fileaccess::Manager::New(dir).value();
  auto prefs = std::make_shared<PreferencesService>(files, std::make_shared<devhost::MemorySecretStore>());
  CaptionService captions(CaptionServiceDeps{.events = events, .ffmpeg = ffmpeg, .prefs = prefs, .files = files}, {});

  auto started = std::chrono::steady_clock::now();
  auto words = captions.Transcribe(argv[1], "offline");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ffmpeg->shutdown();
  if (!words) {
    std::fprintf(stderr, "transcription failed: %s\n", words.error().message.c_str());
    return 1;
  }
  std::printf("words: %zu\ntranscription wall time: %.2f s\n", words->size(), seconds);
  return 0;
}
