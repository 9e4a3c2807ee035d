#pragma once
// Frame-sized 8-bit RGBA pictures, not premultiplied, transparent until drawn on, and the
// "over" compositing the templates draw with. Anything outside the frame is clipped.

#include <cstdint>
#include <optional>
#include <vector>

#include "services/templates/props.h"

namespace kx::templates {

// An anti-aliased glyph image placed in frame coordinates (top-left corner). A picture glyph
// (colour emoji) also carries its own straight RGBA, drawn in place of the ink colour.
struct GlyphBitmap {
  int width = 0, rows = 0, pitch = 0;
  std::vector<uint8_t> coverage;
  std::vector<uint8_t> colour;
  [[nodiscard]] bool picture() const { return !colour.empty(); }
};
struct PlacedGlyph {
  const GlyphBitmap* bitmap;
  int x, y;
};

// A rectangle of frame pixels, [x0, x1) by [y0, y1).
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  [[nodiscard]] bool empty() const { return x0 >= x1 || y0 >= y1; }
  [[nodiscard]] Box joined(const Box& o) const;
  [[nodiscard]] Box within(const Box& o) const;
};

// The pixels the glyphs' images cover.
Box boundsOf(const std::vector<PlacedGlyph>& glyphs);

// Coverage only: where glyphs are, at full opacity.
class AlphaMask {
 public:
  AlphaMask(int width, int height) : width_(width), height_(height), alpha_(size_t(width) * height, 0) {}
  void drawGlyphs(const std::vector<PlacedGlyph>& glyphs);
  [[nodiscard]] uint8_t at(int x, int y) const { return alpha_[size_t(y) * width_ + x]; }
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }

 private:
  int width_, height_;
  std::vector<uint8_t> alpha_;
};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 4, 0) {}

  // Corners in either order; the box covers [x0, x1) by [y0, y1) after ordering. Drawing
  // touches only the pixels inside clip (the whole frame without one).
  void fillBox(int x0, int y0, int x1, int y1, Rgba color, std::optional<Box> clip = {});
  // Picture glyphs keep their own colours, faded by color's alpha.
  void drawGlyphs(const std::vector<PlacedGlyph>& glyphs, Rgba color, std::optional<Box> clip = {});
  // The pixels of area made transparent again, or set to those of other (same size).
  void clear(const Box& area);
  void copyFrom(const Canvas& other, const Box& area);
  // A left-to-right gradient spanning the whole frame width, seen through mask.
  void drawGradientThrough(const AlphaMask& mask, Rgba start, Rgba end);

  [[nodiscard]] Rgba at(int x, int y) const;
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  void blend(size_t offset, Rgba color, unsigned coverage);
  [[nodiscard]] Box frame() const { return {0, 0, width_, height_}; }
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// Colour of the frame-wide gradient in column x: each channel rounded half away from zero.
Rgba gradientAt(Rgba start, Rgba end, int x, int width);

}  // namespace kx::templates
