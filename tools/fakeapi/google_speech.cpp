/*
 * Answers generateContent calls that carry audio with a scripted transcript. The route is chosen
 * by model name and body together: carriesAudio looks for an audio part, then checkTranscription
 * validates the body and asks the files store about uploaded files. A request that passes gets the
 * current answer, built from answer_ and words_ under the mutex that set() also takes. Control
 * calls and resets go through set() as well.
 */
#include "google_speech.h"

#include "body_checks.h"
#include "fake_api.h"
#include "google_files.h"

namespace kx::fakeapi {

namespace {

// Matches any Gemini model; what makes the request a transcription is decided by its body.
bool isGemini(const std::string& model) { return model.starts_with("gemini-"); }

// A request is a transcription when one of its parts is audio, inline or uploaded.
bool carriesAudio(const Json& body) {
  // Runs while the route is being chosen, before any check of the body, so it tests each type
  // itself and answers false where a lookup would fail. A true result also means that "contents"
  // is an array.
  if (!body.is_object() || !body.contains("contents") || !body["contents"].is_array()) return false;
  for (const auto& content : body["contents"]) {
    if (!content.is_object() || !content.contains("parts") || !content["parts"].is_array()) continue;
    for (const auto& part : content["parts"]) {
      if (!part.is_object()) continue;
      for (const char* kind : {"inlineData", "fileData"}) {
        if (!part.contains(kind) || !part[kind].is_object()) continue;
        // Fetched as Json and not as a string, because value() with a string default would throw
        // on a mimeType of another type.
        auto mime = part[kind].value("mimeType", Json());
        if (mime.is_string() && mime.get<std::string>().starts_with("audio/")) return true;
      }
    }
  }
  return false;
}

// An uploaded file must be one the files API holds, ready, and of the type named.
Problem checkFileData(const Json& data, const std::string& at, const GoogleFiles& files) {
  if (auto p = onlyMembers(data, at, {"mimeType", "fileUri"})) return p;
  if (auto p = stringMember(data, at, "fileUri", true)) return p;
  std::string mime;
  // active() also fills in the stored type, so it has to run before the comparison below. A
  // mimeType left out is compared as an empty one.
  if (!files.active(data["fileUri"].get<std::string>(), &mime)) {
    return "File " + data["fileUri"].get<std::string>() + " is not ready or does not exist.";
  }
  if (data.value("mimeType", "") != mime) return "Invalid value at '" + at + ".mimeType': not the file's type";
  return std::nullopt;
}

// Called after carriesAudio has said yes, so "contents" is indexed without a test of its own. The
// checks go part by part and stop at the first problem.
Problem checkTranscription(const Json& body, const GoogleFiles& files) {
  if (auto p = onlyMembers(body, "", {"contents", "generationConfig"})) return p;
  for (size_t i = 0; i < body["contents"].size(); ++i) {
    std::string where = "contents[" + std::to_string(i) + "]";
    const auto& content = body["contents"][i];
    if (auto p = onlyMembers(content, where, {"role", "parts"})) return p;
    for (size_t k = 0; k < content["parts"].size(); ++k) {
      const auto& part = content["parts"][k];
      std::string at = where + ".parts[" + std::to_string(k) + "]";
      if (auto p = onlyMembers(part, at, {"text", "inlineData", "fileData"})) return p;
      // Each part is checked as one kind: text first, then an uploaded file, and what remains is
      // taken as inline data.
      if (part.contains("text")) {
        if (auto p = stringMember(part, at, "text", true)) return p;
        continue;
      }
      if (part.contains("fileData")) {
        if (auto p = checkFileData(part["fileData"], at + ".fileData", files)) return p;
        continue;
      }
      if (auto p = onlyMembers(part["inlineData"], at + ".inlineData", {"mimeType", "data"})) return p;
      if (auto p = stringMember(part["inlineData"], at + ".inlineData", "data", true)) return p;
      if (!isBase64(part["inlineData"]["data"].get<std::string>())) return "Invalid value at '" + at + ".inlineData.data': invalid base64";
    }
  }
  if (!body.contains("generationConfig")) return std::nullopt;
  const auto& config = body["generationConfig"];
  if (auto p = onlyMembers(config, "generation_config", {"responseMimeType", "responseSchema", "temperature"})) return p;
  // The result of the last check is passed on as it is: a problem, or std::nullopt when the type
  // is allowed.
  return oneOf(config, "generation_config", "responseMimeType", {"text/plain", "application/json"});
}

Json wordsJson(const std::vector<SpokenWord>& words) {
  Json list = Json::array();
  for (const auto& w : words) list.push_back({{"text", w.text}, {"start", w.start}, {"end", w.end}});
  return list;
}

// The words are serialised to a string and placed in the text part, so a caller parses JSON twice:
// the reply, then text such as {"words":[{"end":0.6,"start":0.2,"text":"hello"}]}.
Reply transcript(const Json& words) {
  Json parts = Json::array({{{"text", Json{{"words", words}}.dump()}}});
  return Reply::json({{"candidates", Json::array({{{"content", {{"role", "model"}, {"parts", parts}}},
                                                   {"finishReason", "STOP"}}})}});
}

}  // namespace

// The times rise and do not overlap, which makes this list a valid transcript until NonMonotonic
// alters it.
std::vector<SpokenWord> GoogleSpeech::defaultWords() {
  return {{"hello", 0.2, 0.6}, {"from", 0.7, 0.9}, {"the", 1.0, 1.1}, {"fake", 1.2, 1.6}};
}

// Both fields change under one lock, so a request cannot see a new answer together with the old
// words.
void GoogleSpeech::set(SpeechAnswer answer, std::vector<SpokenWord> words) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
  words_ = std::move(words);
}

GoogleSpeech::GoogleSpeech(FakeApi& fake) {
  fake.onModelRequest(
      "generateContent", [](const std::string& model, const Json& body) { return isGemini(model) && carriesAudio(body); },
      [this, &fake](const std::string&, const Json& body) {
        if (auto problem = checkTranscription(body, fake.files())) return Reply::error(400, *problem, "INVALID_ARGUMENT");
        // Taken after the body check, which needs none of the guarded fields, and held while the
        // reply is built, because words_ is read in place.
        std::lock_guard lock(mutex_);
        switch (answer_) {
          case SpeechAnswer::RateLimited:
            return Reply::error(429, "Resource has been exhausted (e.g. check quota).", "RESOURCE_EXHAUSTED");
          case SpeechAnswer::NonMonotonic: {
            // Works on a JSON copy, so words_ stays in order for later requests. With the default
            // words the last start becomes 0.2 / 2 = 0.1, before the first word's 0.2. A list of
            // fewer than two words is sent unchanged.
            Json words = wordsJson(words_);
            // The last word said to start before the first: a model's slip the caller must catch.
            if (words.size() >= 2) words.back()["start"] = words.front()["start"].get<double>() / 2;
            return transcript(words);
          }
          case SpeechAnswer::Words:
            break;
        }
        return transcript(wordsJson(words_));
      });
  // An unknown answer counts as "words". Leaving "words" out brings the default list, while an
  // explicit [] gives an empty transcript; members missing from a word become "" or 0.
  fake.onControl("speech", [this](const Json& body) {
    std::string answer = body.value("answer", "words");
    std::vector<SpokenWord> words;
    for (const auto& w : body.value("words", Json::array())) {
      words.push_back({w.value("text", ""), w.value("start", 0.0), w.value("end", 0.0)});
    }
    set(answer == "rate-limited"    ? SpeechAnswer::RateLimited
        : answer == "non-monotonic" ? SpeechAnswer::NonMonotonic
                                    : SpeechAnswer::Words,
        body.contains("words") ? std::move(words) : defaultWords());
  });
  fake.onReset([this] { set(SpeechAnswer::Words, defaultWords()); });
}

}  // namespace kx::fakeapi
