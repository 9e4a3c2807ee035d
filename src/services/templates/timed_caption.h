#pragma once
// Captions that follow spoken words: the words split into pages of a few words on one or
// two lines, each page shown while its words are spoken with the spoken word highlighted.
// Every word has one picture (its page with it lit), and one input of ffmpeg shows the
// pictures one after another, each for its word's time, so a long transcript costs a
// picture per word, never an input per word.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "services/templates/font.h"
#include "services/templates/raster.h"
#include "services/templates/timed_words.h"

namespace kx::templates {

// A pause longer than this ends a page, and between pages it clears the caption; a
// shorter one keeps the previous page up until the next one starts.
inline constexpr double kCaptionHoldSeconds = 1.0;
inline constexpr int kCaptionPageLines = 2;

struct CaptionPage {
  size_t first = 0, count = 0;  // indexes into the words
};

// Pages of at most wordsPerPage words that fill at most kCaptionPageLines lines (widths,
// space and lineWidth as breakLines takes them); a pause longer than kCaptionHoldSeconds
// starts a new page.
std::vector<CaptionPage> paginate(const std::vector<TimedWord>& words, const std::vector<int>& widths, int space,
                                  int lineWidth, int wordsPerPage);

// From `frame` on, the picture of `word` (none: no caption) until the next cue.
struct CaptionCue {
  std::optional<size_t> word;
  int64_t frame = 0;
  bool operator==(const CaptionCue&) const = default;
};

// The cues of a video of `frames` frames at fps: the first at frame 0, then in rising frame
// order, each different from the one before; a word starts at its start time rounded to a
// frame and ends where the next word starts, the last word of a page at its end time unless
// the next page follows within kCaptionHoldSeconds. Nothing that would start at or after
// `frames` is listed.
std::vector<CaptionCue> captionCues(const std::vector<TimedWord>& words, const std::vector<CaptionPage>& pages,
                                    int fps, int64_t frames);

// The rows of the frame that any page of one or two lines may paint, with room for marks
// above and below the letters; top and rows are even, so the chroma of a subsampled video
// lines up with them.
struct CaptionBand {
  int top = 0, rows = 0;
};
CaptionBand captionBand(const Face& face, const CaptionStyle& style, int frameHeight);

struct TimedCaptionFrames {
  DrawnImages images;  // paths.front() is the list of pictures and times (ffconcat)
  CaptionBand band;
};

// Draws the band-high picture of every word that a cue shows and one empty picture, and
// writes the list that shows them at their cues' times ("captions.ffconcat", absolute
// paths) into a folder named kadrilux-caption-*. Stops with kDrawingCancelled between
// pages and between pictures once `stop` fires or shutdown begins; the folder goes with it.
Result<TimedCaptionFrames> rasterTimedCaption(const FontFiles& fonts, const std::vector<TimedWord>& words,
                                              int wordsPerPage, int width, int height, int fps, int64_t frames,
                                              const CaptionStyle& style, const std::stop_token& stop = {});

}  // namespace kx::templates
