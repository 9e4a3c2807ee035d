/*
 * Transcribes a clip with Gemini: the audio is decoded to FLAC, sent in a single generateContent
 * request, and the JSON reply turned into timed words. Audio within the inline limit travels in
 * the request as base64; anything larger is uploaded first and named by its URI. Both ways share
 * one prompt and schema, and the reply is unpacked in two layers, the API's envelope and the
 * transcript carried in it as text.
 */
#include "services/captions/google.h"

#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/sha256.h"
#include "services/captions/audio_source.h"
#include "services/genai/files_upload.h"
#include "services/genai/image_requests.h"

namespace kx::captions {

namespace {

// The member names here, in the response schema and in readGoogleWords must agree; change them
// together.
constexpr const char* kPrompt =
    "Transcribe the speech in this audio word by word. Answer with JSON only: an object with one member "
    "\"words\", a list with one entry per spoken word in order, each {\"text\": the word as written, "
    "\"start\": seconds from the start of the audio when the word begins, \"end\": seconds when it ends}. "
    "Leave out silence, music and noise. An audio without speech gives an empty list.";

// The uploaded audio, deleted from Google's servers however the call ends.
struct UploadedAudio {
  // Holds references, so the api and the key must outlive this object.
  UploadedAudio(genai::GoogleApi& api, const std::string& key) : api(api), key(key) {}
  // A copy would delete the same file a second time.
  UploadedAudio(const UploadedAudio&) = delete;
  UploadedAudio& operator=(const UploadedAudio&) = delete;
  ~UploadedAudio() {
    if (!name.empty()) genai::deleteFile(api, name, key);
  }
  genai::GoogleApi& api;
  const std::string& key;
  std::string name;  // empty until Google has named the file
};

// Whole numbers pass as well as fractions, so 3 reads as 3.0, but "3" in quotes is refused. Range
// and order are left to checkWords.
Result<double> secondsOf(const Json& word, const char* name) {
  auto it = word.find(name);
  if (it == word.end() || !it->is_number()) return failf("member \"{}\" is not a number", name);
  return it->get<double>();
}

Json transcriptionBody(Json audioPart) {
  Json word = {{"type", "OBJECT"},
               {"properties",
                {{"text", {{"type", "STRING"}}}, {"start", {{"type", "NUMBER"}}}, {"end", {{"type", "NUMBER"}}}}},
               {"required", {"text", "start", "end"}}};
  Json schema = {{"type", "OBJECT"},
                 {"properties", {{"words", {{"type", "ARRAY"}, {"items", word}}}}},
                 {"required", {"words"}}};
  Json parts = Json::array({{{"text", kPrompt}}, std::move(audioPart)});
  return {{"contents", Json::array({{{"role", "user"}, {"parts", parts}}})},
          {"generationConfig",
           {{"responseMimeType", "application/json"}, {"responseSchema", schema}, {"temperature", 0}}}};
}

}  // namespace

Json googleTranscriptionBody(std::string_view audioBase64, std::string_view mimeType) {
  return transcriptionBody({{"inlineData", {{"mimeType", std::string(mimeType)}, {"data", std::string(audioBase64)}}}});
}

Json googleTranscriptionBodyForFile(std::string_view fileUri, std::string_view mimeType) {
  return transcriptionBody({{"fileData", {{"mimeType", std::string(mimeType)}, {"fileUri", std::string(fileUri)}}}});
}

Result<std::vector<TimedWord>> readGoogleWords(std::string_view answer) {
  // A lambda, so that each early return inside it gets the same "failed to parse the transcript"
  // prefix below.
  auto read = [&]() -> Result<std::vector<TimedWord>> {
    Json parsed = TRY(parseAnswer(answer));
    std::string text;
    for (const Json& candidate : *TRY(listOf(parsed, "candidates"))) {
      if (!candidate.is_object()) return fail("member \"candidates\" holds a value that is not an object");
      for (const Json& part : *TRY(listOf(*TRY(objectOf(candidate, "content")), "parts"))) {
        if (!part.is_object()) return fail("member \"parts\" holds a value that is not an object");
        // The parts are joined before parsing, since the JSON may be split between them.
        text += TRY(textOf(part, "text"));
      }
      break;  // the first candidate is the answer
    }
    if (text.empty()) return fail("the answer holds no text");
    // The second parse: the envelope carries the transcript as a string that is itself a JSON
    // document.
    Json transcript = TRY_WITH(parseAnswer(text), "the transcript is not JSON");
    std::vector<TimedWord> words;
    for (const Json& entry : *TRY(listOf(transcript, "words"))) {
      // One malformed entry refuses the whole transcript; skipping it would lose a word unnoticed.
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
  // Fetched first, so a missing key fails before ffmpeg is run. It is declared ahead of the upload
  // guard, which refers to it and is therefore destroyed earlier.
  std::string key = TRY(api.key());
  job.progress(0, "extracting audio");
  SpillingAudio audio(job.inlineLimit);
  // FLAC: lossless, and at 16 kHz mono about a megabyte a minute of speech.
  AudioRun run = TRY(decodeAudio(AudioRequest{
      .ffmpeg = job.ffmpeg,
      .path = job.path,
      .output = {"-ac", "1", "-ar", "16000", "-c:a", "flac", "-f", "flac"},
      .stop = job.stop,
      .onBytes = [&](std::string_view bytes) { audio.add(bytes); },
  }));
  // Must come before the audio is read: it reports a write that failed during the decode, and
  // rewinds the spilled file for the upload.
  TRY_VOID(audio.finish());

  // Nobody else's to stop: the transcription's own Cancel ends it, through its job.
  auto hold = TRY(api.hold("", api.settings().jobDeadline));
  // Runs at once if the stop was already requested. Being declared after the hold, it is destroyed
  // first, and its destructor waits for a callback running on another thread, so the callback
  // never touches a dead hold.
  std::stop_callback cancelled(job.stop, [&hold] { hold.stop(); });
  // Catches a cancel that came after ffmpeg had finished, before any audio is sent.
  if (job.stop.stop_requested()) return fail(ErrorCode::cancelled, kCancelled);
  const genai::CallWords words{.cancelled = kCancelled};
  std::optional<Json> body;
  std::optional<UploadedAudio> uploaded;
  if (audio.spilled()) {
    job.progress(20, "uploading audio");
    // In place before the upload with an empty name, so an upload that fails has nothing to
    // delete.
    uploaded.emplace(api, key);
    auto file = TRY(genai::uploadFile(api,
                                      {.fd = audio.fd(), .size = audio.size(), .mimeType = "audio/flac",
                                       .displayName = "kadrilux-transcription"},
                                      key, hold.deadline(), words));
    // Named before the wait below, so that a wait that fails or is cancelled still deletes the
    // file.
    uploaded->name = file.name;
    job.progress(50, "waiting for Google");
    file = TRY(genai::awaitActive(api, std::move(file), key, hold.deadline(), words));
    body = googleTranscriptionBodyForFile(file.uri, "audio/flac");
  } else {
    // At the default limit, 14680064 bytes become 19573420 characters of base64, just within the
    // request size. Taking the bytes out of the sink frees the raw copy when this statement ends,
    // not after the call.
    body = googleTranscriptionBody(base64Encode(std::exchange(audio.memory(), std::string())), "audio/flac");
    job.progress(30, "waiting for Google");
  }

  std::string model = genai::geminiModelId(genai::kGeminiFlashImage);
  auto answer = TRY(api.postJson("models/" + model + ":generateContent", *body, key, hold.deadline(), words));
  // The request can be many megabytes and is not needed while the answer is read.
  body.reset();
  if (answer.status != 200) return std::unexpected(api.handleAPIError(answer.status, answer.body));
  job.progress(90, "reading the transcript");
  std::vector<TimedWord> timed = TRY(readGoogleWords(answer.body));
  // Without a length from ffmpeg, only the order can be checked.
  double clip = run.duration > 0 ? run.duration : std::numeric_limits<double>::infinity();
  // Refuses the transcript as a whole; no partial list of words is returned.
  TRY_WITH(checkWords(timed, clip), "Google's transcript was refused");
  return timed;
}

}  // namespace kx::captions
