#pragma once
// Gemini's ":generateContent" asked to transcribe audio (a request carrying an audio part,
// inline or a file of the files API that is ready): the body is checked, and the answer is the transcript as JSON text in the
// first candidate's part. What it answers is set per test: the words given, the same
// words with their times out of order, or a 429.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::fakeapi {

class FakeApi;

struct SpokenWord {
  std::string text;
  double start = 0;
  double end = 0;
};

enum class SpeechAnswer { Words, NonMonotonic, RateLimited };

class GoogleSpeech {
 public:
  explicit GoogleSpeech(FakeApi& fake);
  // Control: {"answer": "words" | "non-monotonic" | "rate-limited", "words": [{text, start, end}]}.
  void set(SpeechAnswer answer, std::vector<SpokenWord> words);
  static std::vector<SpokenWord> defaultWords();

 private:
  std::mutex mutex_;
  SpeechAnswer answer_ = SpeechAnswer::Words;
  std::vector<SpokenWord> words_ = defaultWords();
};

}  // namespace kx::fakeapi
