#include "services/templates/raster.h"

#include <algorithm>
#include <thread>

#include "services/templates/bidi.h"
#include "services/templates/png.h"
#include "services/templates/words.h"

namespace kx::templates {
namespace {

constexpr int kSideMargin = 80;  // each side; lines wrap at the frame width minus both
constexpr Rgba kDarkInk{0x10, 0x10, 0x10, 255};
constexpr Rgba kSubtitleBand{0, 0, 0, 160};

}  // namespace

std::vector<std::string> wrapText(Face& face, std::string_view text, int maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    auto words = splitWords(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (words.empty()) {
      lines.emplace_back();
    } else {
      std::string current = words[0];
      for (size_t i = 1; i < words.size(); ++i) {
        std::string candidate = current + " " + words[i];
        if (face.measure(candidate) > maxWidth) {
          lines.push_back(std::move(current));
          current = words[i];
        } else {
          current = std::move(candidate);
        }
      }
      lines.push_back(std::move(current));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

int lineHeight(const Face& face) { return std::max(4, face.size() / 8) + face.height(); }

int firstBaseline(const Face& face, std::string_view position, int frameHeight, int lines) {
  int block = lines * lineHeight(face);
  if (position == "top") return frameHeight / 10 + face.ascent();
  if (position == "bottom") return frameHeight + face.ascent() - frameHeight / 10 - block;
  return (frameHeight - block) / 2 + face.ascent();
}

Canvas drawText(Face& face, std::string_view text, int width, int height, const TextStyle& style) {
  auto lines = wrapText(face, text, width - 2 * kSideMargin);
  int y0 = firstBaseline(face, style.position, height, static_cast<int>(lines.size()));
  std::vector<PlacedGlyph> glyphs;
  for (size_t k = 0; k < lines.size(); ++k) {
    int w = face.measure(lines[k]);
    int x = style.align == "center" ? (width - w) / 2 : style.align == "right" ? width - w - kSideMargin : kSideMargin;
    auto placed = face.place(lines[k], x, y0 + static_cast<int>(k) * lineHeight(face));
    glyphs.insert(glyphs.end(), placed.begin(), placed.end());
  }
  Canvas canvas(width, height);
  if (style.gradientEnd) {
    // The gradient colours the letters; pictures (emoji) keep their own colours on top.
    std::vector<PlacedGlyph> letters, pictures;
    for (const auto& g : glyphs) (g.bitmap->picture() ? pictures : letters).push_back(g);
    AlphaMask mask(width, height);
    mask.drawGlyphs(letters);
    canvas.drawGradientThrough(mask, style.color, *style.gradientEnd);
    canvas.drawGlyphs(pictures, style.color);
  } else {
    canvas.drawGlyphs(glyphs, style.color);
  }
  return canvas;
}

CaptionLayout::CaptionLayout(Face& face, std::string_view caption, int width, int height, const CaptionStyle& style)
    : face_(face), width_(width), height_(height), style_(style) {
  const int space = face.measure(" ");
  const int maxWidth = width - 2 * kSideMargin;
  struct Line {
    std::vector<size_t> words;
    int width = 0;
  };
  std::vector<Line> lines;
  std::vector<int> widths;
  for (auto& text : splitWords(caption)) {
    int w = face.measure(text);
    if (lines.empty() || (!lines.back().words.empty() && lines.back().width + space + w > maxWidth)) lines.emplace_back();
    Line& line = lines.back();
    line.width += line.words.empty() ? w : space + w;
    line.words.push_back(words_.size());
    words_.push_back(Word{std::move(text), {}, 0, 0, 0});
    widths.push_back(w);
  }
  lines_ = static_cast<int>(lines.size());
  y0_ = firstBaseline(face, style.position, height, lines_);
  for (int k = 0; k < lines_; ++k) {
    int left = (width - lines[k].width) / 2;
    int baseline = y0_ + k * lineHeight(face);
    std::vector<std::string> texts;
    for (size_t index : lines[k].words) texts.push_back(words_[index].text);
    for (size_t shown : wordsInVisualOrder(texts)) {
      const size_t index = lines[k].words[shown];
      Word& word = words_[index];
      word.left = left;
      word.right = left + widths[index];
      word.baseline = baseline;
      word.glyphs = face.place(word.text, left, baseline);
      left = word.right + space;
    }
  }
}

Canvas CaptionLayout::draw(size_t current) const {
  Canvas canvas(width_, height_);
  const int ascent = face_.ascent();
  if (style_.style == "subtitle") {
    int inset = width_ / 20;
    canvas.fillBox(inset, y0_ - ascent - 20, width_ - inset, y0_ - ascent + lines_ * lineHeight(face_) + 20,
                   kSubtitleBand);
  }
  for (size_t i = 0; i < words_.size(); ++i) {
    const Word& word = words_[i];
    Rgba ink = style_.base;
    if (i == current && style_.style == "tiktok") {
      canvas.fillBox(word.left - 8, word.baseline - ascent - 6, word.right + 8, word.baseline + face_.descent() + 6,
                     style_.highlight);
      ink = kDarkInk;
    } else if (i == current) {
      ink = style_.highlight;
    }
    canvas.drawGlyphs(word.glyphs, ink);
  }
  return canvas;
}

Result<DrawnImages> rasterText(const FontFiles& fonts, std::string_view text, int width, int height,
                               const TextStyle& style) {
  DrawnImages out{TRY(ScratchFolder::create("kadrilux-template-")), {}};
  Face face = TRY(Face::open(style.bold ? fonts.bold : fonts.regular, style.fontSize));
  std::string path = out.folder.file("overlay.png");
  TRY_VOID(writePng(drawText(face, text, width, height, style), path));
  out.paths.push_back(std::move(path));
  return out;
}

Result<DrawnImages> rasterCaptionFrames(const FontFiles& fonts, std::string_view caption, int width, int height,
                                        const CaptionStyle& style) {
  DrawnImages out{TRY(ScratchFolder::create("kadrilux-caption-")), {}};
  bool regular = style.style == "minimal" || style.style == "subtitle";
  Face face = TRY(Face::open(regular ? fonts.regular : fonts.bold, style.fontSize));
  const CaptionLayout layout(face, caption, width, height, style);
  const size_t count = layout.wordCount();
  std::vector<std::string> frames(count);
  // Frames are independent and deflate dominates their cost, so a second thread encoding
  // every other frame nearly halves the wait when a core is free. Drawing only reads the
  // layout and the glyphs it placed.
  auto encodeEvery = [&](size_t first, size_t step) -> Result<void> {
    for (size_t k = first; k < count; k += step) frames[k] = TRY(encodePng(layout.draw(k)));
    return {};
  };
  const size_t step = count > 1 && std::thread::hardware_concurrency() > 1 ? 2 : 1;
  Result<void> odd;
  {
    std::jthread helper;
    if (step == 2) helper = std::jthread([&] { odd = encodeEvery(1, 2); });
    TRY_VOID(encodeEvery(0, step));
  }
  TRY_VOID(odd);
  out.paths.push_back(out.folder.file("captions.pngs"));
  TRY_VOID(writePieces(out.paths.back(), frames));
  return out;
}

}  // namespace kx::templates
