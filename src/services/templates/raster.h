#pragma once
// Text drawn into transparent frame-sized PNGs that the filter graphs lay over the video:
// the headline or title of a template, and one caption frame per word, all in one file.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/scratch.h"
#include "services/templates/canvas.h"
#include "services/templates/font.h"

namespace kx::templates {

// Images with the folder that holds them; dropping the folder deletes the images.
struct DrawnImages {
  ScratchFolder folder;
  std::vector<std::string> paths;
};

struct TextStyle {
  int fontSize = 0;
  std::string align = "center";     // "left", "center", "right"
  std::string position = "middle";  // "top", "middle", "bottom"
  Rgba color{};
  std::optional<Rgba> gradientEnd{};
  bool bold = true;
};

struct CaptionStyle {
  int fontSize = 0;
  std::string position = "middle";
  Rgba base{}, highlight{};
  std::string style = "tiktok";  // "tiktok", "reels", "minimal", "subtitle"
  bool outline = false;          // a contrasting rim round every word not on a box of its own
};

// The rim round a caption word: how far it reaches past the letters, and its colour for
// letters of that ink (black round light letters, white round dark ones).
int outlineWidth(int fontSize);
Rgba outlineFor(Rgba ink);

std::vector<std::string> wrapText(Face& face, std::string_view text, int maxWidth);

// Layout shared by headlines and captions.
int lineHeight(const Face& face);
int firstBaseline(const Face& face, std::string_view position, int frameHeight, int lines);

// The headline drawn onto a fresh canvas (what rasterText encodes).
Canvas drawText(Face& face, std::string_view text, int width, int height, const TextStyle& style);
// Word widths filled into lines of at most maxWidth (a word wider than that gets a line of
// its own), as indexes into widths, line by line.
std::vector<std::vector<size_t>> breakLines(const std::vector<int>& widths, int space, int maxWidth);
// The width lines of a caption may fill in a frame of that width.
int captionLineWidth(int frameWidth);

// One frame of a caption with the word at index current highlighted.
class CaptionLayout {
 public:
  CaptionLayout(Face& face, std::string_view caption, int width, int height, const CaptionStyle& style);
  // Each entry is drawn as one word, white space inside it included.
  CaptionLayout(Face& face, std::vector<std::string> words, int width, int height, const CaptionStyle& style);
  [[nodiscard]] size_t wordCount() const { return words_.size(); }
  [[nodiscard]] Canvas draw(size_t current) const { return draw(current, 0, height_); }
  // Only the rows [top, top + rows) of the frame, as a picture of that height.
  [[nodiscard]] Canvas draw(size_t current, int top, int rows) const;

  // Frames drawn one after another on one canvas: it holds base() between frames, frame
  // `current` differs from it only inside changes(current), and redraw paints that area
  // of the frame afresh, pixel for pixel as draw(current) would.
  [[nodiscard]] Canvas base() const { return draw(words_.size()); }
  [[nodiscard]] Box changes(size_t current) const;
  void redraw(Canvas& canvas, size_t current, const Box& area) const;

 private:
  struct Word {
    std::string text;
    std::vector<PlacedGlyph> glyphs;
    int left = 0, right = 0, baseline = 0;
  };
  // Frame rows from `top` on, drawn inside clip.
  void paint(Canvas& canvas, size_t current, const Box& clip, int top) const;
  [[nodiscard]] Box highlightBox(const Word& word) const;
  [[nodiscard]] Rgba inkOf(size_t word, size_t current) const;
  [[nodiscard]] bool outlined(size_t word, size_t current) const;
  Face& face_;
  int width_, height_;
  CaptionStyle style_;
  std::vector<Word> words_;
  int lines_ = 0, y0_ = 0;
};

// The face a caption style draws with: regular for "minimal" and "subtitle", else bold.
Result<Face> openCaptionFace(const FontFiles& fonts, const CaptionStyle& style);
// What drawing that was told to stop fails with: the caller's cancel handle fired, or the
// process is shutting down (core/shutdown.h).
inline constexpr const char* kDrawingCancelled = "drawing cancelled";
bool drawingStopped(const std::stop_token& stop);

// What frame k became (its PNG bytes, or the file they were written to), made by one
// thread; each thread gets its own, so it may keep state between the frames it makes, but
// must only read what it shares.
using FrameEncoder = std::function<Result<std::string>(size_t)>;
// Frames 0 … count - 1, in that order, made on up to two threads; kDrawingCancelled once
// `stop` fires or shutdown begins, checked before each frame.
Result<std::vector<std::string>> encodeFrames(size_t count, const std::function<FrameEncoder()>& encoderPerThread,
                                              const std::stop_token& stop = {});

// "overlay.png" in a folder named kadrilux-template-*.
Result<DrawnImages> rasterText(const FontFiles& fonts, std::string_view text, int width, int height,
                               const TextStyle& style);
// "captions.pngs" in a folder named kadrilux-caption-*: the PNG of each word's frame in
// word order, one after another, for ffmpeg to read as one stream of pictures.
Result<DrawnImages> rasterCaptionFrames(const FontFiles& fonts, std::string_view caption, int width, int height,
                                        const CaptionStyle& style, const std::stop_token& stop = {});

}  // namespace kx::templates
