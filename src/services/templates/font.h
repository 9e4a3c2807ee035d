#pragma once
// One font face at one size, as the templates draw text: FreeType with full hinting at
// 72 dpi (a point is a pixel); widths and metrics in 1/64 pixel.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "services/templates/canvas.h"

namespace kx::templates {

// The two embedded faces (the program's Inter regular and bold); the bytes must outlive
// every drawing call.
struct FontFiles {
  std::string_view regular;
  std::string_view bold;
};

class Face {
 public:
  static Result<Face> open(std::string_view fontBytes, int pixelSize);
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;
  ~Face();

  [[nodiscard]] int size() const { return size_; }
  // Metrics in 1/64 pixel; descent is positive below the baseline.
  [[nodiscard]] long height26() const;
  [[nodiscard]] long ascent26() const;
  [[nodiscard]] long descent26() const;
  // Whole pixels, rounded up, as layout uses them.
  [[nodiscard]] int height() const { return ceil26(height26()); }
  [[nodiscard]] int ascent() const { return ceil26(ascent26()); }
  [[nodiscard]] int descent() const { return ceil26(descent26()); }

  [[nodiscard]] long measure26(std::string_view text);
  [[nodiscard]] int measure(std::string_view text) { return ceil26(measure26(text)); }
  // The glyphs of text with the pen starting at (x, baseline), ready to draw.
  [[nodiscard]] std::vector<PlacedGlyph> place(std::string_view text, int x, int baseline);

  static int ceil26(long v) { return static_cast<int>((v + 63) >> 6); }

 private:
  struct Glyph {
    long advance26 = 0;
    int left = 0, top = 0;
    GlyphBitmap bitmap;
  };
  struct Library;
  Face(std::unique_ptr<Library> library, int size);
  const Glyph& glyph(unsigned index);
  // Walks text glyph by glyph, kerning included, calling step(glyph, pen26).
  template <typename Step>
  long walk(std::string_view text, Step step);

  std::unique_ptr<Library> library_;
  int size_;
  std::unordered_map<unsigned, Glyph> glyphs_;  // rendered once per call, drawn many times
};

}  // namespace kx::templates
