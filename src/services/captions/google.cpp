#include "services/captions/google.h"

#include <limits>

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/sha256.h"
#include "services/captions/audio_source.h"
#include "services/genai/image_requests.h"

namespace kx::captions {

namespace {

constexpr const char* kPrompt =
    "Transcribe the speech in this audio word by word. Answer with JSON only: an object with one member "
    "\"words\", a list with one entry per spoken word in order, each {\"text\": the word as written, "
    "\"start\": seconds from the start of the audio when the word begins, \"end\": seconds when it ends}. "
    "Leave out silence, music and noise. An audio without speech gives an empty list.";

Result<double> secondsOf(const Json& word, const char* name) {
  auto it = word.find(name);
  if (it == word.end() || !it->is_number()) return failf("member \"{}\" is not a number", name);
  return it->get<double>();
}

}  // namespace

Json googleTranscriptionBody(std::string_view audioBase64, std::string_view mimeType) {
  Json word = {{"type", "OBJECT"},
               {"properties",
                {{"text", {{"type", "STRING"}}}, {"start", {{"type", "NUMBER"}}}, {"end", {{"type", "NUMBER"}}}}},
               {"required", {"text", "start", "end"}}};
  Json schema = {{"type", "OBJECT"},
                 {"properties", {{"words", {{"type", "ARRAY"}, {"items", word}}}}},
                 {"required", {"words"}}};
  Json parts = Json::array({{{"text", kPrompt}},
                            {{"inlineData", {{"mimeType", std::string(mimeType)}, {"data", std::string(audioBase64)}}}}});
  return {{"contents", Json::array({{{"role", "user"}, {"parts", parts}}})},
          {"generationConfig",
           {{"responseMimeType", "application/json"}, {"responseSchema", schema}, {"temperature", 0}}}};
}

Result<std::vector<TimedWord>> readGoogleWords(std::string_view answer) {
  auto read = [&]() -> Result<std::vector<TimedWord>> {
    Json parsed = TRY(parseAnswer(answer));
    std::string text;
    for (const Json& candidate : *TRY(listOf(parsed, "candidates"))) {
      if (!candidate.is_object()) return fail("member \"candidates\" holds a value that is not an object");
      for (const Json& part : *TRY(listOf(*TRY(objectOf(candidate, "content")), "parts"))) {
        if (!part.is_object()) return fail("member \"parts\" holds a value that is not an object");
        text += TRY(textOf(part, "text"));
      }
      break;  // the first candidate is the answer
    }
    if (text.empty()) return fail("the answer holds no text");
    Json transcript = TRY_WITH(parseAnswer(text), "the transcript is not JSON");
    std::vector<TimedWord> words;
    for (const Json& entry : *TRY(listOf(transcript, "words"))) {
      if (!entry.is_object()) return fail("member \"words\" holds a value that is not an object");
      TimedWord word;
      word.text = TRY(textOf(entry, "text"));
      word.start = TRY(secondsOf(entry, "start"));
      word.end = TRY(secondsOf(entry, "end"));
      words.push_back(std::move(word));
    }
    return words;
  };
  return TRY_WITH(read(), "failed to parse the transcript");
}

Result<std::vector<TimedWord>> transcribeWithGoogle(genai::GoogleApi& api, const GoogleJob& job) {
  std::string key = TRY(api.key());
  job.progress(0, "extracting audio");
  std::string audio;
  bool tooLong = false;
  // FLAC: lossless, and at 16 kHz mono about a megabyte a minute of speech.
  AudioRun run = TRY(decodeAudio(AudioRequest{
      .ffmpeg = job.ffmpeg,
      .path = job.path,
      .output = {"-ac", "1", "-ar", "16000", "-c:a", "flac", "-f", "flac"},
      .stop = job.stop,
      .onBytes =
          [&](std::string_view bytes) {
            if (tooLong || audio.size() + bytes.size() > job.inlineLimit) {
              tooLong = true;
              audio.clear();
              return;
            }
            audio.append(bytes);
          },
  }));
  if (tooLong) {
    return failf("the audio is too long to send to Google in one request (more than {} MiB as FLAC); use the "
                 "offline engine or a shorter clip",
                 job.inlineLimit >> 20);
  }
  Json body = googleTranscriptionBody(base64Encode(audio), "audio/flac");
  audio = std::string();
  job.progress(30, "waiting for Google");

  auto hold = api.hold(api.settings().jobDeadline);
  std::stop_callback cancelled(job.stop, [&api] { api.cancel(); });
  if (job.stop.stop_requested()) return fail(kCancelled);
  std::string model = genai::geminiModelId(genai::kGeminiFlashImage);
  auto answer = TRY(api.postJson("models/" + model + ":generateContent", body, key, hold.deadline(),
                                 genai::CallWords{.cancelled = kCancelled}));
  body = Json();
  if (answer.status != 200) return std::unexpected(api.handleAPIError(answer.status, answer.body));
  job.progress(90, "reading the transcript");
  std::vector<TimedWord> words = TRY(readGoogleWords(answer.body));
  // Without a length from ffmpeg, only the order can be checked.
  double clip = run.duration > 0 ? run.duration : std::numeric_limits<double>::infinity();
  TRY_WITH(checkWords(words, clip), "Google's transcript was refused");
  return words;
}

}  // namespace kx::captions
