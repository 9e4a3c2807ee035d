#include "services/templates/timed_caption.h"

#include <algorithm>
#include <cmath>

#include "core/concat_list.h"
#include "services/templates/png.h"

namespace kx::templates {
namespace {

int64_t frameAt(double seconds, int fps) { return std::llround(seconds * fps); }

// Where the page whose words end at `last` may hold: until the next page, when it follows
// closely enough.
bool holdsUntilNext(const std::vector<TimedWord>& words, size_t last) {
  return last + 1 < words.size() && words[last + 1].start - words[last].end <= kCaptionHoldSeconds;
}

// The list gives durations; each is the difference of the cues' start times rounded to
// microseconds (what ffmpeg reads), so the sum never drifts from the frames they stand for.
std::string concatList(const std::vector<CaptionCue>& cues, const std::vector<std::string>& pictures,
                       const std::string& blank, int fps) {
  auto micros = [&](int64_t frame) { return frame * 1'000'000 / fps + (frame * 1'000'000 % fps * 2 >= fps); };
  std::string list = "ffconcat version 1.0\n";
  for (size_t i = 0; i < cues.size(); ++i) {
    const std::string& picture = cues[i].word ? pictures[*cues[i].word] : blank;
    // The picture's own reader stamps it in frames of the video, not in its default 1/25 s.
    list += fmt::format("file {}\noption framerate {}\n", quoteConcatPath(picture), fps);
    if (i + 1 < cues.size()) {
      int64_t length = micros(cues[i + 1].frame) - micros(cues[i].frame);
      list += fmt::format("duration {}.{:06}\n", length / 1'000'000, length % 1'000'000);
    }
  }
  return list;
}

}  // namespace

std::vector<CaptionPage> paginate(const std::vector<TimedWord>& words, const std::vector<int>& widths, int space,
                                  int lineWidth, int wordsPerPage) {
  std::vector<CaptionPage> pages;
  std::vector<int> pageWidths;
  for (size_t i = 0; i < words.size(); ++i) {
    bool fresh = pages.empty() || pages.back().count >= size_t(wordsPerPage) ||
                 words[i].start - words[i - 1].end > kCaptionHoldSeconds;
    if (!fresh) {
      pageWidths.push_back(widths[i]);
      fresh = breakLines(pageWidths, space, lineWidth).size() > size_t(kCaptionPageLines);
    }
    if (fresh) {
      pages.push_back({i, 0});
      pageWidths.assign(1, widths[i]);
    }
    ++pages.back().count;
  }
  return pages;
}

std::vector<CaptionCue> captionCues(const std::vector<TimedWord>& words, const std::vector<CaptionPage>& pages,
                                    int fps, int64_t frames) {
  std::vector<CaptionCue> cues{{std::nullopt, 0}};
  auto cue = [&](std::optional<size_t> word, int64_t frame) {
    if (frame >= frames) return;
    // Frames only rise; a cue in the same frame as the last one replaces it (the earlier
    // word would be on screen for no frame at all).
    if (cues.back().frame == frame) {
      cues.back().word = word;
      if (cues.size() > 1 && cues[cues.size() - 2].word == word) cues.pop_back();
    } else if (cues.back().word != word) {
      cues.push_back({word, frame});
    }
  };
  for (const CaptionPage& page : pages) {
    for (size_t i = page.first; i < page.first + page.count; ++i) cue(i, frameAt(words[i].start, fps));
    const size_t last = page.first + page.count - 1;
    if (!holdsUntilNext(words, last)) cue(std::nullopt, frameAt(words[last].end, fps));
  }
  return cues;
}

CaptionBand captionBand(const Face& face, const CaptionStyle& style, int frameHeight) {
  const int margin = 24 + face.size() / 2;  // the subtitle band's and the highlight box's edges, and marks
  int top = frameHeight, bottom = 0;
  for (int lines = 1; lines <= kCaptionPageLines; ++lines) {
    const int baseline = firstBaseline(face, style.position, frameHeight, lines);
    top = std::min(top, baseline - face.ascent() - margin);
    bottom = std::max(bottom, baseline + (lines - 1) * lineHeight(face) + face.descent() + margin);
  }
  top = std::clamp(top, 0, frameHeight) & ~1;
  bottom = std::clamp(bottom, top, frameHeight);
  int rows = (bottom - top + 1) & ~1;
  if (top + rows > frameHeight) rows -= 2;
  return {top, std::max(rows, 2)};
}

Result<TimedCaptionFrames> rasterTimedCaption(const FontFiles& fonts, const std::vector<TimedWord>& words,
                                              int wordsPerPage, int width, int height, int fps, int64_t frames,
                                              const CaptionStyle& style, const std::stop_token& stop) {
  TimedCaptionFrames out{{TRY(ScratchFolder::create("kadrilux-caption-")), {}}, {}};
  Face face = TRY(openCaptionFace(fonts, style));
  out.band = captionBand(face, style, height);
  const int space = face.measure(" ");
  std::vector<int> widths;
  widths.reserve(words.size());
  for (const TimedWord& word : words) widths.push_back(face.measure(word.text));
  const auto pages = paginate(words, widths, space, captionLineWidth(width), wordsPerPage);
  const auto cues = captionCues(words, pages, fps, frames);

  // Only the words a cue shows are drawn: a transcript running past the video's end costs
  // nothing for the part never seen.
  std::vector<bool> onScreen(words.size());
  for (const CaptionCue& c : cues)
    if (c.word) onScreen[*c.word] = true;
  std::vector<CaptionLayout> layouts;
  std::vector<std::pair<size_t, size_t>> shown;  // (layout, word in its page) of each picture
  std::vector<size_t> wordOfPicture;
  for (const CaptionPage& page : pages) {
    if (drawingStopped(stop)) return fail(ErrorCode::cancelled, kDrawingCancelled);
    const auto begin = onScreen.begin() + long(page.first), end = begin + long(page.count);
    if (std::find(begin, end, true) == end) continue;
    std::vector<std::string> texts;
    for (size_t i = page.first; i < page.first + page.count; ++i) texts.push_back(words[i].text);
    layouts.emplace_back(face, std::move(texts), width, height, style);
    for (size_t i = page.first; i < page.first + page.count; ++i) {
      if (!onScreen[i]) continue;
      shown.emplace_back(layouts.size() - 1, i - page.first);
      wordOfPicture.push_back(i);
    }
  }
  const CaptionBand band = out.band;
  const ScratchFolder& folder = out.images.folder;
  // Each picture goes to its file as soon as it is made: a long transcript's pictures held
  // until the last one was drawn took 800 MB for 20,000 words.
  auto written = TRY(encodeFrames(shown.size() + 1, [&]() -> FrameEncoder {
    return [&](size_t k) -> Result<std::string> {
      const bool word = k < shown.size();
      std::string path = folder.file(word ? fmt::format("word-{}.png", wordOfPicture[k]) : "blank.png");
      std::string png = TRY(encodePng(word ? layouts[shown[k].first].draw(shown[k].second, band.top, band.rows)
                                           : Canvas(width, band.rows)));
      TRY_VOID(writePieces(path, {std::move(png)}));
      return path;
    };
  }, stop));

  std::vector<std::string> paths(words.size());
  for (size_t k = 0; k < shown.size(); ++k) paths[wordOfPicture[k]] = std::move(written[k]);
  out.images.paths.push_back(folder.file("captions.ffconcat"));
  TRY_VOID(writePieces(out.images.paths.back(), {concatList(cues, paths, written.back(), fps)}));
  return out;
}

}  // namespace kx::templates
