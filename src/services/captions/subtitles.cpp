/*
 * Turns timed words into the text of a subtitle file. subtitleText refuses an unknown format
 * first, then has subtitleCues group the words, and writes each cue with its times. Escaping
 * happens only at that last step, so the line limit counts the text before escaping.
 */
#include "services/captions/subtitles.h"

#include <cmath>

#include <fmt/format.h>

namespace kx::captions {

namespace {

constexpr size_t kMaxCueWords = 7;
constexpr size_t kMaxCueChars = 42;  // one comfortable subtitle line
constexpr double kCueBreak = 1.0;

// A word as one line of cue text: line breaks would end the cue early.
std::string oneLine(std::string_view text) {
  std::string out;
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

std::string vttEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    // In WebVTT cue text "&" and "<" begin an escape or a tag, and "-->" may not appear.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string clock(double seconds, char decimal) {
  // Rounded to whole milliseconds before the split, so a carry reaches every field: 59.9996 s
  // becomes 60000 ms and prints as 00:01:00,000 in SubRip.
  long long ms = std::llround(std::max(0.0, seconds) * 1000);
  return fmt::format("{:02}:{:02}:{:02}{}{:03}", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, decimal, ms % 1000);
}

}  // namespace

std::vector<Cue> subtitleCues(const std::vector<TimedWord>& words) {
  std::vector<Cue> cues;
  size_t inCue = 0;
  for (const TimedWord& word : words) {
    std::string text = oneLine(word.text);
    // The empty test comes first because the later ones read the last cue. The 1 is the joining
    // space: a cue of 36 bytes takes a word of 5 (42) but not one of 6 (43).
    bool fresh = cues.empty() || inCue >= kMaxCueWords || word.start - cues.back().end > kCueBreak ||
                 cues.back().text.size() + 1 + text.size() > kMaxCueChars;
    if (fresh) {
      cues.push_back(Cue{word.start, word.end, std::move(text)});
      inCue = 1;
    } else {
      cues.back().end = word.end;
      cues.back().text += ' ' + text;
      ++inCue;
    }
  }
  return cues;
}

Result<std::string> subtitleText(const std::vector<TimedWord>& words, std::string_view format) {
  if (format != "srt" && format != "vtt") return failf("unknown subtitle format \"{}\": use \"srt\" or \"vtt\"", format);
  const bool vtt = format == "vtt";
  std::string out = vtt ? "WEBVTT\n\n" : "";
  size_t index = 0;
  for (const Cue& cue : subtitleCues(words)) {
    ++index;
    if (!vtt) out += fmt::format("{}\n", index);
    out += fmt::format("{} --> {}\n{}\n\n", clock(cue.start, vtt ? '.' : ','), clock(cue.end, vtt ? '.' : ','),
                       vtt ? vttEscaped(cue.text) : cue.text);
  }
  return out;
}

}  // namespace kx::captions
