/*
 * Feeds a clip's PCM to the recogniser as ffmpeg decodes it and returns the timed words. The model
 * is opened first, so a missing one fails before any decoding.
 */
#include "services/captions/offline.h"

#include <algorithm>

#include "services/captions/audio_source.h"
#include "services/captions/recognizer.h"

namespace kx::captions {

Result<std::vector<TimedWord>> transcribeOffline(const OfflineJob& job) {
  job.progress(0, "loading the speech model");
  auto recognizer = TRY(Recognizer::open(job.modelDir));
  // Seconds times 16000 samples times 2 bytes: 10 s is 320000 bytes, so 80000 seen is 25 percent.
  // While it is zero, no percentage is reported.
  double expectedBytes = 0;
  double seen = 0;
  int shown = 0;
  Result<void> fed;
  TRY(decodeAudio(AudioRequest{
      .ffmpeg = job.ffmpeg,
      .path = job.path,
      .output = {"-ac", "1", "-ar", std::to_string(kSampleRate), "-c:a", "pcm_s16le", "-f", "s16le"},
      .stop = job.stop,
      .onBytes =
          [&](std::string_view bytes) {
            if (!fed) return;  // the first failure stands; the rest of the stream is drained
            fed = recognizer->feed(bytes);
            seen += static_cast<double>(bytes.size());
            if (expectedBytes <= 0) return;
            // Whole percents only, and never 100 before the words are out.
            int percent = std::min(99, static_cast<int>(seen * 100 / expectedBytes));
            if (percent > shown) {
              shown = percent;
              job.progress(percent, "recognising speech");
            }
          },
      .onDuration = [&](double seconds) { expectedBytes = seconds * kSampleRate * 2; },
  }));
  // A decode error has already returned above; this reports the recogniser's own, before finish()
  // could return a partial transcript.
  TRY_VOID(fed);
  return recognizer->finish();
}

}  // namespace kx::captions
