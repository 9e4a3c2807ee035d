#include "services/templates/raster.h"

#include <algorithm>
#include <thread>

#include "core/shutdown.h"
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
  // Each line keeps the direction of its paragraph: a wrapped Arabic paragraph whose second
  // line starts with a Latin word or a number still reads from the right.
  struct Line {
    std::string text;
    Flow flow;
  };
  std::vector<Line> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    const Flow flow = paragraphFlow(paragraph);
    for (auto& line : wrapText(face, paragraph, width - 2 * kSideMargin)) lines.push_back({std::move(line), flow});
    start = end + 1;
  }
  int y0 = firstBaseline(face, style.position, height, static_cast<int>(lines.size()));
  std::vector<PlacedGlyph> glyphs;
  for (size_t k = 0; k < lines.size(); ++k) {
    int w = face.measure(lines[k].text, lines[k].flow);
    int x = style.align == "center" ? (width - w) / 2 : style.align == "right" ? width - w - kSideMargin : kSideMargin;
    auto placed = face.place(lines[k].text, x, y0 + static_cast<int>(k) * lineHeight(face), lines[k].flow);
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
  // The caption is one paragraph, whichever line a word lands on.
  std::string paragraph;
  for (const auto& text : words) paragraph.append(text).push_back(' ');
  const Flow flow = paragraphFlow(paragraph);
  std::vector<int> widths;
  for (auto& text : words) {
    widths.push_back(face.measure(text, flow));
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
    for (size_t shown : wordsInVisualOrder(texts, flow)) {
      const size_t index = lines[k][shown];
      Word& word = words_[index];
      word.left = left;
      word.right = left + widths[index];
      word.baseline = baseline;
      word.glyphs = face.place(word.text, left, baseline, flow);
      left = word.right + space;
    }
  }
}

int outlineWidth(int fontSize) { return std::max(2, (fontSize + 7) / 14); }

Rgba outlineFor(Rgba ink) {
  const int luma = 299 * ink.r + 587 * ink.g + 114 * ink.b;  // of 255000
  return luma < 102000 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
}

Box CaptionLayout::highlightBox(const Word& word) const {
  return {word.left - 8, word.baseline - face_.ascent() - 6, word.right + 8, word.baseline + face_.descent() + 6};
}

Rgba CaptionLayout::inkOf(size_t word, size_t current) const {
  if (word != current) return style_.base;
  return style_.style == "tiktok" ? kDarkInk : style_.highlight;
}

bool CaptionLayout::outlined(size_t word, size_t current) const {
  return style_.outline && !(word == current && style_.style == "tiktok");
}

void CaptionLayout::paint(Canvas& canvas, size_t current, const Box& clip, int top) const {
  const int ascent = face_.ascent();
  const int y0 = y0_ - top;
  if (style_.style == "subtitle") {
    int inset = width_ / 20;
    canvas.fillBox(inset, y0 - ascent - 20, width_ - inset, y0 - ascent + lines_ * lineHeight(face_) + 20,
                   kSubtitleBand, clip);
  }
  // The letters stamped in the rim colour at every offset within the rim's reach: the
  // page's round-joined stroke of that half-width covers the same ring. All rims go down
  // before any letters, so no rim crosses a neighbouring word.
  const int rim = outlineWidth(style_.fontSize);
  std::vector<PlacedGlyph> shifted;
  for (size_t i = 0; i < words_.size(); ++i) {
    if (!outlined(i, current)) continue;
    std::vector<PlacedGlyph> letters;
    for (const auto& glyph : words_[i].glyphs) {
      if (!glyph.bitmap->picture()) letters.push_back(glyph);
    }
    const Rgba colour = outlineFor(inkOf(i, current));
    for (int dy = -rim; dy <= rim; ++dy) {
      for (int dx = -rim; dx <= rim; ++dx) {
        if (dx * dx + dy * dy > rim * rim) continue;
        shifted = letters;
        for (auto& glyph : shifted) glyph.x += dx, glyph.y += dy - top;
        canvas.drawGlyphs(shifted, colour, clip);
      }
    }
  }
  for (size_t i = 0; i < words_.size(); ++i) {
    const Word& word = words_[i];
    if (i == current && style_.style == "tiktok") {
      const Box box = highlightBox(word);
      canvas.fillBox(box.x0, box.y0 - top, box.x1, box.y1 - top, style_.highlight, clip);
    }
    shifted = word.glyphs;
    for (auto& glyph : shifted) glyph.y -= top;
    canvas.drawGlyphs(shifted, inkOf(i, current), clip);
  }
}

Canvas CaptionLayout::draw(size_t current, int top, int rows) const {
  Canvas canvas(width_, rows);
  paint(canvas, current, {0, 0, width_, rows}, top);
  return canvas;
}

Box CaptionLayout::changes(size_t current) const {
  const Word& word = words_[current];
  Box inked = boundsOf(word.glyphs);
  if (style_.outline) {
    // The rim changes colour with the word's ink (and goes under a tiktok box).
    const int rim = outlineWidth(style_.fontSize);
    inked = {inked.x0 - rim, inked.y0 - rim, inked.x1 + rim, inked.y1 + rim};
  }
  return style_.style == "tiktok" ? inked.joined(highlightBox(word)) : inked;
}

void CaptionLayout::redraw(Canvas& canvas, size_t current, const Box& area) const {
  canvas.clear(area);
  paint(canvas, current, area, 0);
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

bool drawingStopped(const std::stop_token& stop) { return stop.stop_requested() || shutdown::started(); }

Result<std::vector<std::string>> encodeFrames(size_t count, const std::function<FrameEncoder()>& encoderPerThread,
                                              const std::stop_token& stop) {
  std::vector<std::string> frames(count);
  // Frames are independent and deflate dominates their cost, so a second thread encoding
  // every other frame nearly halves the wait when a core is free. Each frame takes a few
  // milliseconds, so asking before each one answers a cancel or a shutdown at once, also
  // in the middle of a transcript of thousands of words.
  auto encodeEvery = [&](size_t first, size_t step) -> Result<void> {
    FrameEncoder encode = encoderPerThread();
    for (size_t k = first; k < count; k += step) {
      if (drawingStopped(stop)) return fail(ErrorCode::cancelled, kDrawingCancelled);
      frames[k] = TRY(encode(k));
    }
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
                                        const CaptionStyle& style, const std::stop_token& stop) {
  DrawnImages out{TRY(ScratchFolder::create("kadrilux-caption-")), {}};
  Face face = TRY(openCaptionFace(fonts, style));
  const CaptionLayout layout(face, caption, width, height, style);
  // Drawing only reads the layout and the glyphs it placed. Each thread keeps one canvas
  // holding the caption with nothing highlighted, redraws only what the frame's word
  // changes, and puts it back after encoding: no frame-sized allocation, clearing or full
  // redraw per frame. Likewise only the rows the word changes are deflated again; the rest
  // of each frame's PNG is the unhighlighted caption's, deflated once.
  const Canvas base = layout.base();
  const BandedPng basePng = TRY(BandedPng::of(base));
  auto frames = TRY(encodeFrames(layout.wordCount(), [&]() -> FrameEncoder {
    return [&, canvas = base](size_t k) mutable -> Result<std::string> {
      const Box changed = layout.changes(k);
      layout.redraw(canvas, k, changed);
      auto png = basePng.encode(canvas, changed.y0, changed.y1);
      canvas.copyFrom(base, changed);
      return png;
    };
  }, stop));
  out.paths.push_back(out.folder.file("captions.pngs"));
  TRY_VOID(writePieces(out.paths.back(), frames));
  return out;
}

}  // namespace kx::templates
