#include "services/captions/recognizer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "services/captions/sphinx_library.h"

namespace kx::captions {

namespace {

constexpr int kFrame = kSampleRate / 100;  // the decoder's 10 ms frame
// A frame whose RMS stays under this (about -42 dBFS) is a pause.
constexpr double kSpeechLevel = 260;
// Kept before the first loud frame, so a soft onset is decoded too.
constexpr size_t kLeadFrames = 25;
// A pause this long ends an utterance, and an utterance never runs longer than the cap.
constexpr int kPauseFrames = 80;
constexpr int64_t kMaxUtteranceFrames = int64_t{20} * 100;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool loud(const int16_t* samples) {
  double sum = 0;
  for (int i = 0; i < kFrame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / kFrame) >= kSpeechLevel;
}

}  // namespace

struct Recognizer::Decoder {
  explicit Decoder(const SphinxLibrary& library) : sphinx(library) {}
  ~Decoder() {
    if (ps) sphinx.free(ps);
    if (config) sphinx.freeConfig(config);
  }
  const SphinxLibrary& sphinx;
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
};

Result<std::unique_ptr<Recognizer>> Recognizer::open(const std::string& modelDir) {
  const std::string hmm = modelDir + "/en-us", lm = modelDir + "/en-us.lm.bin",
                    dict = modelDir + "/cmudict-en-us.dict";
  for (const std::string& part : {hmm + "/mdef", lm, dict}) {
    if (!exists(part)) {
      return failf("the offline speech model is missing: install the pocketsphinx-en-us package ({} not found)",
                   part);
    }
  }
  auto decoder = std::make_unique<Decoder>(*TRY(sphinxLibrary()));
  const SphinxLibrary& sphinx = decoder->sphinx;
  // Pauses are found here, not by the library's own detector, which drops the silent
  // frames and with them the clock of the words after them. Dither keeps the digital
  // silence of synthetic or edited audio from reading as minus infinity in the features;
  // its noise comes from a fixed seed, since by default it is seeded from the clock and the
  // same clip transcribed twice could come out with different words.
  decoder->config = sphinx.configure(nullptr, sphinx.args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                     dict.c_str(), "-remove_silence", "no", "-dither", "yes", "-seed", "1", "-logfn",
                                     "/dev/null", nullptr);
  if (!decoder->config) return fail("the offline speech model could not be configured");
  decoder->ps = sphinx.init(decoder->config);
  if (!decoder->ps) return failf("the offline speech model in {} could not be loaded", modelDir);
  return std::unique_ptr<Recognizer>(new Recognizer(std::move(decoder)));
}

Recognizer::Recognizer(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
Recognizer::~Recognizer() = default;

Result<void> Recognizer::feed(std::string_view bytes) {
  constexpr size_t kFrameBytes = kFrame * sizeof(int16_t);
  int16_t samples[kFrame];
  if (!carry_.empty()) {
    size_t take = std::min(kFrameBytes - carry_.size(), bytes.size());
    carry_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (carry_.size() < kFrameBytes) return {};
    std::memcpy(samples, carry_.data(), kFrameBytes);
    carry_.clear();
    TRY_VOID(frame(samples));
  }
  while (bytes.size() >= kFrameBytes) {
    std::memcpy(samples, bytes.data(), kFrameBytes);
    bytes.remove_prefix(kFrameBytes);
    TRY_VOID(frame(samples));
  }
  carry_.assign(bytes);
  return {};
}

Result<void> Recognizer::frame(const int16_t* samples) {
  bool speech = loud(samples);
  ++framesSeen_;
  if (!speaking_) {
    lead_.insert(lead_.end(), samples, samples + kFrame);
    if (lead_.size() > kLeadFrames * kFrame) lead_.erase(lead_.begin(), lead_.begin() + kFrame);
    if (!speech) return {};
    TRY_VOID(startUtterance());
    return {};
  }
  pending_.insert(pending_.end(), samples, samples + kFrame);
  quietRun_ = speech ? 0 : quietRun_ + 1;
  if (quietRun_ >= kPauseFrames || framesSeen_ - utteranceStart_ >= kMaxUtteranceFrames) TRY_VOID(endUtterance());
  return {};
}

Result<void> Recognizer::startUtterance() {
  if (decoder_->sphinx.startUtterance(decoder_->ps) < 0) return fail("the speech decoder could not start an utterance");
  speaking_ = true;
  quietRun_ = 0;
  utteranceStart_ = framesSeen_ - static_cast<int64_t>(lead_.size() / kFrame);
  pending_ = std::move(lead_);
  lead_.clear();
  return {};
}

Result<void> Recognizer::endUtterance() {
  // Whole, so the model's cepstral mean comes from the utterance itself (its batch
  // normalisation): streamed in pieces, the same sentence lost most of its words.
  const SphinxLibrary& sphinx = decoder_->sphinx;
  int decoded = sphinx.processRaw(decoder_->ps, pending_.data(), pending_.size(), FALSE, TRUE);
  pending_.clear();
  speaking_ = false;
  if (decoded < 0) return fail("the speech decoder failed on the audio");
  if (sphinx.endUtterance(decoder_->ps) < 0) return fail("the speech decoder could not end an utterance");
  const double offset = static_cast<double>(utteranceStart_) / 100.0;
  for (ps_seg_t* seg = sphinx.segments(decoder_->ps); seg; seg = sphinx.nextSegment(seg)) {
    auto word = spokenWord(sphinx.segmentWord(seg));
    if (!word) continue;
    int startFrame = 0, endFrame = 0;
    sphinx.segmentFrames(seg, &startFrame, &endFrame);
    words_.push_back(TimedWord{std::move(*word), offset + startFrame / 100.0, offset + (endFrame + 1) / 100.0});
  }
  return {};
}

Result<std::vector<TimedWord>> Recognizer::finish() {
  if (speaking_) TRY_VOID(endUtterance());
  return std::move(words_);
}

}  // namespace kx::captions
