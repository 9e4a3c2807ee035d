#pragma once
// The readiness snapshot of the FFmpeg toolchain the page receives ("ffmpeg:status").

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace kx {

struct FFmpegStatus {
  bool available = false;
  std::string ffmpegPath, ffprobePath, state, phase, message;
  int percent = 0;
  std::string error;
  std::vector<std::string> searched, warnings;  // null in JSON when empty
};

template <typename J>
  requires nlohmann::detail::is_basic_json<J>::value
void to_json(J& j, const FFmpegStatus& s) {
  auto list = [](const std::vector<std::string>& items) { return items.empty() ? J(nullptr) : J(items); };
  j = J::object();
  j["available"] = s.available;
  j["ffmpegPath"] = s.ffmpegPath;
  j["ffprobePath"] = s.ffprobePath;
  j["state"] = s.state;
  j["phase"] = s.phase;
  j["message"] = s.message;
  j["percent"] = s.percent;
  j["error"] = s.error;
  j["searched"] = list(s.searched);
  j["warnings"] = list(s.warnings);
}

namespace ffmpeg {

// What the status says when detection outlives its limit during `phase`: the message
// and the error detail.
std::pair<std::string, std::string> timeoutTexts(std::chrono::nanoseconds limit, std::string_view phase);

}  // namespace ffmpeg
}  // namespace kx
