#pragma once
// The Google engine: the clip's audio sent to the Gemini model of the image calls, inline
// or, when larger than the inline limit, through the files upload; the model is asked for
// the words with their times as JSON, and the answer is checked before a word of it is used.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/captions/words.h"
#include "services/genai/api.h"

namespace kx::captions {

// Audio above this (before base64) goes by the files upload: the API takes about 20 MB of
// request inline.
inline constexpr size_t kInlineAudioLimit = size_t{14} << 20;

Json googleTranscriptionBody(std::string_view audioBase64, std::string_view mimeType);
// The same asking about an uploaded file.
Json googleTranscriptionBodyForFile(std::string_view fileUri, std::string_view mimeType);
// The words of a generateContent answer whose text parts hold {"words": [...]}.
Result<std::vector<TimedWord>> readGoogleWords(std::string_view answer);

struct GoogleJob {
  std::string ffmpeg;
  std::string path;
  std::stop_token stop;
  size_t inlineLimit = kInlineAudioLimit;
  std::function<void(double percent, std::string_view stage)> progress;
};

Result<std::vector<TimedWord>> transcribeWithGoogle(genai::GoogleApi& api, const GoogleJob& job);

}  // namespace kx::captions
