#pragma once
// The offline recogniser: PocketSphinx with the US English model of Debian's
// pocketsphinx-en-us package, fed 16 kHz mono signed 16-bit PCM as it is decoded.
//
// The audio is cut into utterances at pauses (and at 20 s), and a pause that lasts is not
// decoded at all: an utterance is held whole until it ends and the decoder's memory grows
// with its length, so this keeps both bounded however long the file is, and silence costs
// next to nothing. Word times are the
// decoder's frames (100 a second), which it counts afresh in every utterance, plus the
// utterance's start.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/captions/words.h"

namespace kx::captions {

inline constexpr const char* kDefaultModelDir = "/usr/share/pocketsphinx/model/en-us";
inline constexpr int kSampleRate = 16000;

class Recognizer {
 public:
  // Loads the model from `modelDir` (the acoustic model "en-us", "en-us.lm.bin",
  // "cmudict-en-us.dict"); a part missing names the package that brings it.
  static Result<std::unique_ptr<Recognizer>> open(const std::string& modelDir);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // More PCM bytes, in any chunking.
  Result<void> feed(std::string_view bytes);
  // Ends the utterance under way; the words of the whole input, in order.
  Result<std::vector<TimedWord>> finish();

 private:
  struct Decoder;
  explicit Recognizer(std::unique_ptr<Decoder> decoder);
  Result<void> frame(const int16_t* samples);
  Result<void> startUtterance();
  Result<void> endUtterance();

  std::unique_ptr<Decoder> decoder_;
  std::string carry_;                 // bytes short of a whole frame
  std::vector<int16_t> lead_;         // the last moments before speech, while idle
  std::vector<int16_t> pending_;      // the utterance under way (at most the cap)
  bool speaking_ = false;
  int64_t framesSeen_ = 0;            // 10 ms frames of the whole input
  int64_t utteranceStart_ = 0;        // in frames
  int quietRun_ = 0;
  std::vector<TimedWord> words_;
};

}  // namespace kx::captions
