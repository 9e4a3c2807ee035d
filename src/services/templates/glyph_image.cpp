/*
 * Copies FreeType glyph images into bitmaps with tightly packed rows, which stay valid when the
 * glyph slot is reused. Grey images are copied row by row; colour ones are resampled and converted
 * from premultiplied BGRA to straight RGBA. Unsupported or empty input returns an empty bitmap.
 */
#include "services/templates/glyph_image.h"

#include <algorithm>
#include <cmath>

namespace kx::templates {

GlyphBitmap coverageOf(const FT_Bitmap& bm) {
  GlyphBitmap out;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return out;
  out.width = static_cast<int>(bm.width);
  out.rows = static_cast<int>(bm.rows);
  out.pitch = out.width;
  out.coverage.resize(size_t(bm.width) * bm.rows);
  for (unsigned row = 0; row < bm.rows; ++row) {
    // Source rows lie pitch bytes apart, which may exceed the width; the padding is not copied.
    const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
    std::copy(src, src + bm.width, out.coverage.begin() + static_cast<long>(row) * bm.width);
  }
  return out;
}

GlyphBitmap scaledPicture(const FT_Bitmap& bm, double scale) {
  GlyphBitmap out;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0 || scale <= 0) return out;
  const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
  out.width = std::max(1, static_cast<int>(std::lround(sw * scale)));
  out.rows = std::max(1, static_cast<int>(std::lround(sh * scale)));
  out.pitch = out.width;
  out.coverage.resize(size_t(out.width) * out.rows);
  out.colour.resize(size_t(out.width) * out.rows * 4);
  // Each target pixel averages the source pixels its area covers (at least one), in
  // premultiplied terms so transparent edges do not darken the colours.
  auto span = [](int t, int size, double s, int& first, int& last) {
    // At scale 0.5, target 1 covers sources [2, 4); at scale 2, targets 0 and 1 both take [0, 1).
    // Capping first at size - 1 keeps the clamp's bounds in order.
    first = std::min(size - 1, static_cast<int>(std::floor(t / s)));
    last = std::clamp(static_cast<int>(std::floor((t + 1) / s)), first + 1, size);
  };
  for (int y = 0; y < out.rows; ++y) {
    int y0, y1;
    span(y, sh, scale, y0, y1);
    for (int x = 0; x < out.width; ++x) {
      int x0, x1;
      span(x, sw, scale, x0, x1);
      unsigned long sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* p = bm.buffer + static_cast<long>(sy) * bm.pitch + ptrdiff_t{x0} * 4;
        for (int sx = x0; sx < x1; ++sx, p += 4)
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
      }
      const unsigned long n = static_cast<unsigned long>(y1 - y0) * static_cast<unsigned long>(x1 - x0);
      const unsigned a = static_cast<unsigned>((sum[3] + n / 2) / n);
      uint8_t* d = out.colour.data() + (size_t(y) * out.width + x) * 4;
      out.coverage[size_t(y) * out.width + x] = static_cast<uint8_t>(a);
      // Avoids dividing by zero below; the colour bytes stay zero from the resize.
      if (a == 0) continue;
      auto straight = [&](unsigned long premultiplied) {
        // With n = 4, a = 128 and a sum of 256, this gives 65536 / 512 = 128. Since a is rounded,
        // the quotient can pass 255: sums of 5 for both colour and alpha give a = 1 and 319, hence
        // the cap.
        return static_cast<uint8_t>(std::min<unsigned long>(255, (premultiplied * 255 + (n * a) / 2) / (n * a)));
      };
      d[0] = straight(sum[2]), d[1] = straight(sum[1]), d[2] = straight(sum[0]), d[3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

}  // namespace kx::templates
