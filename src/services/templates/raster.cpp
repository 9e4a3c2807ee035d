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

std::vector<std::vector<size_t>> breakLines(const std::vector<int>& widths, int space, int maxWidth) {
  std::vector<std::vector<size_t>> lines;
  int width = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (lines.empty() || width + space + widths[i] > maxWidth) {
      lines.emplace_back();
      width = widths[i];
    } else {
      width += space + widths[i];
    }
    lines.back().push_back(i);
  }
  return lines;
}

int captionLineWidth(int frameWidth) { return frameWidth - 2 * kSideMargin; }

CaptionLayout::CaptionLayout(Face& face, std::string_view caption, int width, int height, const CaptionStyle& style)
    : CaptionLayout(face, splitWords(caption), width, height, style) {}

CaptionLayout::CaptionLayout(Face& face, std::vector<std::string> words, int width, int height,
                             const CaptionStyle& style)
    : face_(face), width_(width), height_(height), style_(style) {
  const int space = face.measure(" ");
  std::vector<int> widths;
  for (auto& text : words) {
    widths.push_back(face.measure(text));
    words_.push_back(Word{std::move(text), {}, 0, 0, 0});
  }
  const auto lines = breakLines(widths, space, captionLineWidth(width));
  lines_ = static_cast<int>(lines.size());
  y0_ = firstBaseline(face, style.position, height, lines_);
  for (int k = 0; k < lines_; ++k) {
    int lineWidth = -space;
    for (size_t index : lines[k]) lineWidth += space + widths[index];
    int left = (width - lineWidth) / 2;
    int baseline = y0_ + k * lineHeight(face);
    std::vector<std::string> texts;
    for (size_t index : lines[k]) texts.push_back(words_[index].text);
    for (size_t shown : wordsInVisualOrder(texts)) {
      const size_t index = lines[k][shown];
      Word& word = words_[index];
      word.left = left;
      word.right = left + widths[index];
      word.baseline = baseline;
      word.glyphs = face.place(word.text, left, baseline);
      left = word.right + space;
    }
  }
}

Canvas CaptionLayout::draw(size_t current, int top, int rows) const {
  Canvas canvas(width_, rows);
  const int ascent = face_.ascent();
  const int y0 = y0_ - top;
  if (style_.style == "subtitle") {
    int inset = width_ / 20;
    canvas.fillBox(inset, y0 - ascent - 20, width_ - inset, y0 - ascent + lines_ * lineHeight(face_) + 20,
                   kSubtitleBand);
  }
  std::vector<PlacedGlyph> shifted;
  for (size_t i = 0; i < words_.size(); ++i) {
    const Word& word = words_[i];
    const int baseline = word.baseline - top;
    Rgba ink = style_.base;
    if (i == current && style_.style == "tiktok") {
      canvas.fillBox(word.left - 8, baseline - ascent - 6, word.right + 8, baseline + face_.descent() + 6,
                     style_.highlight);
      ink = kDarkInk;
    } else if (i == current) {
      ink = style_.highlight;
    }
    shifted = word.glyphs;
    for (auto& glyph : shifted) glyph.y -= top;
    canvas.drawGlyphs(shifted, ink);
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

Result<Face> openCaptionFace(const FontFiles& fonts, const CaptionStyle& style) {
  bool regular = style.style == "minimal" || style.style == "subtitle";
  return Face::open(regular ? fonts.regular : fonts.bold, style.fontSize);
}

Result<std::vector<std::string>> encodeFrames(size_t count, const std::function<Canvas(size_t)>& draw) {
  std::vector<std::string> frames(count);
  // Frames are independent and deflate dominates their cost, so a second thread encoding
  // every other frame nearly halves the wait when a core is free.
  auto encodeEvery = [&](size_t first, size_t step) -> Result<void> {
    for (size_t k = first; k < count; k += step) frames[k] = TRY(encodePng(draw(k)));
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
  return frames;
}

Result<DrawnImages> rasterCaptionFrames(const FontFiles& fonts, std::string_view caption, int width, int height,
                                        const CaptionStyle& style) {
  DrawnImages out{TRY(ScratchFolder::create("kadrilux-caption-")), {}};
  Face face = TRY(openCaptionFace(fonts, style));
  const CaptionLayout layout(face, caption, width, height, style);
  // Drawing only reads the layout and the glyphs it placed.
  auto frames = TRY(encodeFrames(layout.wordCount(), [&](size_t k) { return layout.draw(k); }));
  out.paths.push_back(out.folder.file("captions.pngs"));
  TRY_VOID(writePieces(out.paths.back(), frames));
  return out;
}

}  // namespace kx::templates
