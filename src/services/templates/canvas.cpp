/*
 * Draws boxes, glyphs and a horizontal gradient into straight-alpha RGBA pixels, and glyph
 * coverage into a one-byte mask. Both drawGlyphs methods go through forEachCovered, which clips;
 * drawing on the canvas ends in blend, which checks no bounds, so its callers must pass offsets
 * inside the frame. For a gradient, an AlphaMask collects the glyphs first and drawGradientThrough
 * then paints through it.
 */
#include "services/templates/canvas.h"

#include <algorithm>
#include <cmath>

namespace kx::templates {
namespace {

// Visits every covered pixel of the glyphs that lies inside clip, with the glyph's own RGBA
// for that pixel when it is a picture (null otherwise).
template <typename Visit>
void forEachCovered(const std::vector<PlacedGlyph>& glyphs, const Box& clip, Visit visit) {
  for (const auto& g : glyphs) {
    const GlyphBitmap& b = *g.bitmap;
    // The clip is shifted into the glyph's own rows and columns: a glyph at x = -3 with a clip
    // from 0 starts at column 3. One wholly outside gets an empty range.
    int y0 = std::max(0, clip.y0 - g.y), y1 = std::min(b.rows, clip.y1 - g.y);
    int x0 = std::max(0, clip.x0 - g.x), x1 = std::min(b.width, clip.x1 - g.x);
    for (int row = y0; row < y1; ++row) {
      const uint8_t* src = b.coverage.data() + size_t(row) * b.pitch;
      for (int col = x0; col < x1; ++col) {
        if (!src[col]) continue;
        // Coverage rows are pitch bytes apart, while colour rows are packed at width pixels of
        // four bytes.
        const uint8_t* own = b.picture() ? b.colour.data() + (size_t(row) * b.width + col) * 4 : nullptr;
        visit(g.x + col, g.y + row, src[col], own);
      }
    }
  }
}

// Divides by 255 to the nearest integer: 127 gives 0 and 128 gives 1.
unsigned div255(unsigned v) { return (v + 127) / 255; }

}  // namespace

Box Box::joined(const Box& o) const {
  // Empty boxes are skipped, otherwise the default box boundsOf starts from would stretch every
  // result to the origin.
  if (empty()) return o;
  if (o.empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

Box Box::within(const Box& o) const {
  // Boxes that don't meet give crossed corners, which empty() reports as empty.
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

Box boundsOf(const std::vector<PlacedGlyph>& glyphs) {
  Box box;
  for (const auto& g : glyphs) box = box.joined({g.x, g.y, g.x + g.bitmap->width, g.y + g.bitmap->rows});
  return box;
}

void AlphaMask::drawGlyphs(const std::vector<PlacedGlyph>& glyphs) {
  forEachCovered(glyphs, {0, 0, width_, height_}, [&](int x, int y, uint8_t c, const uint8_t*) {
    uint8_t& m = alpha_[size_t(y) * width_ + x];
    // Overlapping glyphs add up without passing 255: 128 over 128 gives 128 + 64 = 192.
    m = static_cast<uint8_t>(c + div255(unsigned(m) * (255 - c)));
  });
}

void Canvas::blend(size_t offset, Rgba color, unsigned coverage) {
  unsigned sa = div255(unsigned(color.a) * coverage);
  if (sa == 0) return;
  uint8_t* d = pixels_.data() + offset;
  unsigned da = d[3];
  // An opaque source hides what is below, and a transparent pixel has no colour worth mixing, so
  // both cases just store the source.
  if (sa == 255 || da == 0) {
    d[0] = color.r, d[1] = color.g, d[2] = color.b, d[3] = static_cast<uint8_t>(sa);
    return;
  }
  // Over, worked in premultiplied terms and divided back out.
  unsigned keep = div255(da * (255 - sa));
  unsigned outA = sa + keep;
  // Adding outA / 2 rounds to nearest, and outA can't be 0 because sa isn't. White at alpha 128
  // over opaque black has keep 127 and outA 255, so each colour channel becomes 128.
  auto mix = [&](uint8_t s, uint8_t dc) { return static_cast<uint8_t>((s * sa + dc * keep + outA / 2) / outA); };
  d[0] = mix(color.r, d[0]);
  d[1] = mix(color.g, d[1]);
  d[2] = mix(color.b, d[2]);
  d[3] = static_cast<uint8_t>(outA);
}

void Canvas::fillBox(int x0, int y0, int x1, int y1, Rgba color, std::optional<Box> clip) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // The clip is itself cut to the frame, as blend would write outside the buffer for a larger one.
  const Box area = Box{x0, y0, x1, y1}.within(clip.value_or(frame()).within(frame()));
  for (int y = area.y0; y < area.y1; ++y) {
    for (int x = area.x0; x < area.x1; ++x) blend((size_t(y) * width_ + x) * 4, color, 255);
  }
}

void Canvas::clear(const Box& area) {
  const Box a = area.within(frame());
  // An area beside the frame can still span rows while its width is negative, so the loop must not
  // run for it.
  if (a.empty()) return;
  for (int y = a.y0; y < a.y1; ++y)
    std::fill_n(pixels_.begin() + static_cast<long>((size_t(y) * width_ + a.x0) * 4), (a.x1 - a.x0) * 4, 0);
}

void Canvas::copyFrom(const Canvas& other, const Box& area) {
  const Box a = area.within(frame());
  if (a.empty()) return;
  for (int y = a.y0; y < a.y1; ++y) {
    // One offset serves both buffers, so it names the same pixel only if the widths are equal.
    const size_t at = (size_t(y) * width_ + a.x0) * 4;
    std::copy_n(other.pixels_.begin() + static_cast<long>(at), (a.x1 - a.x0) * 4, pixels_.begin() + static_cast<long>(at));
  }
}

void Canvas::drawGlyphs(const std::vector<PlacedGlyph>& glyphs, Rgba color, std::optional<Box> clip) {
  forEachCovered(glyphs, clip.value_or(frame()).within(frame()), [&](int x, int y, uint8_t c, const uint8_t* own) {
    // For a picture glyph, transparency comes from the coverage and color.a; the fourth byte of
    // own isn't read.
    Rgba ink = own ? Rgba{own[0], own[1], own[2], color.a} : color;
    blend((size_t(y) * width_ + x) * 4, ink, c);
  });
}

Rgba gradientAt(Rgba start, Rgba end, int x, int width) {
  // Dividing by width - 1 makes the last column exactly the end colour, and the lower bound of 1
  // covers a one-pixel frame. From 0 to 255 over three columns, the middle one is 127.5, rounded
  // to 128.
  double t = double(x) / double(std::max(width - 1, 1));
  auto channel = [&](uint8_t s, uint8_t e) { return static_cast<uint8_t>(std::lround(s * (1 - t) + e * t)); };
  return {channel(start.r, end.r), channel(start.g, end.g), channel(start.b, end.b), channel(start.a, end.a)};
}

void Canvas::drawGradientThrough(const AlphaMask& mask, Rgba start, Rgba end) {
  // The colour depends on x alone, so it is worked out once per column. The mask must be at least
  // as large as the canvas, since at() checks no bounds.
  std::vector<Rgba> columns(width_);
  for (int x = 0; x < width_; ++x) columns[x] = gradientAt(start, end, x, width_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (uint8_t m = mask.at(x, y)) blend((size_t(y) * width_ + x) * 4, columns[x], m);
    }
  }
}

Rgba Canvas::at(int x, int y) const {
  const uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace kx::templates
