#pragma once
// Text drawn into transparent frame-sized PNGs that the filter graphs lay over the video:
// the headline or title of a template, and one caption frame per word, all in one file.

#include <optional>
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
};

std::vector<std::string> wrapText(Face& face, std::string_view text, int maxWidth);

// Layout shared by headlines and captions.
int lineHeight(const Face& face);
int firstBaseline(const Face& face, std::string_view position, int frameHeight, int lines);

// The headline drawn onto a fresh canvas (what rasterText encodes).
Canvas drawText(Face& face, std::string_view text, int width, int height, const TextStyle& style);
// One frame of a caption with the word at index current highlighted.
class CaptionLayout {
 public:
  CaptionLayout(Face& face, std::string_view caption, int width, int height, const CaptionStyle& style);
  [[nodiscard]] size_t wordCount() const { return words_.size(); }
  [[nodiscard]] Canvas draw(size_t current) const;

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
  void paint(Canvas& canvas, size_t current, const Box& clip) const;
  [[nodiscard]] Box highlightBox(const Word& word) const;
  Face& face_;
  int width_, height_;
  CaptionStyle style_;
  std::vector<Word> words_;
  int lines_ = 0, y0_ = 0;
};

// "overlay.png" in a folder named kadrilux-template-*.
Result<DrawnImages> rasterText(const FontFiles& fonts, std::string_view text, int width, int height,
                               const TextStyle& style);
// "captions.pngs" in a folder named kadrilux-caption-*: the PNG of each word's frame in
// word order, one after another, for ffmpeg to read as one stream of pictures.
Result<DrawnImages> rasterCaptionFrames(const FontFiles& fonts, std::string_view caption, int width, int height,
                                        const CaptionStyle& style);

}  // namespace kx::templates
