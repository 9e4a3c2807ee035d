/*
 * Turns a probing program's text into a MediaInfo by two separate paths. The JSON path uses a
 * parser and typed member reads, so a malformed answer becomes an error; the plain-text path scans
 * for a few patterns and reports no error, leaving defaults for what it does not find. Both derive
 * audioOnly last, once the two stream flags are settled. Nothing is kept between calls, so they
 * need no order or locking.
 */
#include "services/video/media_info.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace kx {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at text[i...], advancing i past them; nullopt when there are none.
std::optional<long long> digitsAt(std::string_view text, size_t& i) {
  size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == start) return std::nullopt;
  long long value = 0;
  std::from_chars(text.data() + start, text.data() + i, value);  // an overlong run stays 0
  return value;
}

// The first "Duration: H:M:S.F" in the text; F counts hundredths whatever its length.
double durationOf(std::string_view text) {
  static constexpr std::string_view kKey = "Duration: ";
  // A failed match resumes one character past the key's start, so a "Duration: N/A" does not hide
  // a later readable one.
  for (size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    size_t i = at + kKey.size();
    auto hours = digitsAt(text, i);
    if (!hours || i >= text.size() || text[i++] != ':') continue;
    auto minutes = digitsAt(text, i);
    if (!minutes || i >= text.size() || text[i++] != ':') continue;
    auto seconds = digitsAt(text, i);
    if (!seconds || i >= text.size() || text[i++] != '.') continue;
    auto fraction = digitsAt(text, i);
    if (!fraction) continue;
    // "01:02:03.50" gives 1 × 3600 + 2 × 60 + 3 = 3723, plus 50 / 100, so 3723.5.
    return static_cast<double>(*hours * 3600 + *minutes * 60 + *seconds) + static_cast<double>(*fraction) / 100;
  }
  return 0;
}

// On a "Stream ... Video: ..." line, the last " WxH" after "Video:".
bool pictureSizeOnLine(std::string_view line, int& width, int& height) {
  size_t stream = line.find("Stream");
  if (stream == std::string_view::npos) return false;
  size_t video = line.find("Video:", stream + 6);
  if (video == std::string_view::npos) return false;
  // Runs backwards because a codec tag also looks like a size: in "h264 (avc1 / 0x31637661),
  // yuv420p, 1280x720, 25 fps" a forward scan would stop at 0 by 31637661, while this one meets
  // 1280x720 first.
  for (size_t p = line.size(); p-- > video + 6;) {
    if (line[p] != ' ') continue;
    size_t i = p + 1;
    auto w = digitsAt(line, i);
    if (!w || i >= line.size() || line[i++] != 'x') continue;
    auto h = digitsAt(line, i);
    if (!h) continue;
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
  }
  return false;
}

template <typename T>
T member(const Json& object, const char* key, T fallback) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return it->get<T>();  // a member of another type is a parse error, as for any decoder
}

}  // namespace

double parseSeconds(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "12.5s" converts as far as 12.5, yet gives 0.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

Result<MediaInfo> parseProbeJson(std::string_view text) {
  MediaInfo info;
  // A wrong member type throws just as bad syntax does; both end in the catch, so a half-filled
  // info is never returned.
  try {
    Json root = Json::parse(text);
    if (!root.is_object()) return fail("failed to parse ffprobe output: not a JSON object");
    if (auto format = root.find("format"); format != root.end() && format->is_object()) {
      info.duration = parseSeconds(member<std::string>(*format, "duration", ""));
    }
    for (const auto& stream : member<Json>(root, "streams", Json::array())) {
      std::string type = member<std::string>(stream, "codec_type", "");
      if (type == "audio") {
        info.hasAudio = true;
        std::string duration = member<std::string>(stream, "duration", "");
        // An unreadable duration leaves 0 here, so a later audio stream can still supply one.
        if (info.duration == 0 && !duration.empty()) info.duration = parseSeconds(duration);
      } else if (type == "video") {
        info.hasVideo = true;
        info.width = member<int>(stream, "width", 0);
        info.height = member<int>(stream, "height", 0);
      }
    }
  } catch (const Json::exception& e) {
    return failf("failed to parse ffprobe output: {}", e.what());
  }
  info.audioOnly = info.hasAudio && !info.hasVideo;
  return info;
}

MediaInfo parseFFmpegDescription(std::string_view text) {
  MediaInfo info;
  info.duration = durationOf(text);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // The size is written only on a match; a video line without one leaves hasVideo unset and the
    // search goes on.
    if (pictureSizeOnLine(text.substr(start, end - start), info.width, info.height)) {
      info.hasVideo = true;
      break;
    }
    start = end + 1;
  }
  info.hasAudio = text.find("Audio:") != std::string_view::npos;
  info.audioOnly = info.hasAudio && !info.hasVideo;
  return info;
}

}  // namespace kx
