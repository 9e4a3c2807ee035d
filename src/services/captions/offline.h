#pragma once
// The offline engine: ffmpeg decodes the first audio track to 16 kHz mono PCM into a pipe,
// and the recogniser takes it as it comes.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/captions/words.h"

namespace kx::captions {

struct OfflineJob {
  std::string ffmpeg;
  std::string path;
  std::string modelDir;
  std::stop_token stop;
  std::function<void(double percent, std::string_view stage)> progress;
};

Result<std::vector<TimedWord>> transcribeOffline(const OfflineJob& job);

}  // namespace kx::captions
