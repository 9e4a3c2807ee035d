#pragma once
// One font face at one size, as the templates draw text: FreeType with full hinting at
// 72 dpi (a point is a pixel); widths and metrics in 1/64 pixel.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/templates/bidi.h"
#include "services/templates/canvas.h"

namespace kx::templates {

// The two embedded faces (the program's Inter regular and bold); the bytes must outlive
// every drawing call.
struct FontFiles {
  std::string_view regular;
  std::string_view bold;
};

// Inter first; for code points it lacks, the installed face fontconfig picks, opened on first
// use. Every run of text is shaped with HarfBuzz (kerning, ligatures, marks, joining) and laid
// out in visual order (right-to-left runs reversed); the shaped runs and the glyph images are
// kept for the life of the face, so frames drawn from one face shape each word once.
class Face {
 public:
  static Result<Face> open(std::string_view fontBytes, int pixelSize);
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;
  ~Face();

  [[nodiscard]] int size() const { return size_; }
  // Metrics of Inter in 1/64 pixel; descent is positive below the baseline.
  [[nodiscard]] long height26() const;
  [[nodiscard]] long ascent26() const;
  [[nodiscard]] long descent26() const;
  // Whole pixels, rounded up, as layout uses them.
  [[nodiscard]] int height() const { return ceil26(height26()); }
  [[nodiscard]] int ascent() const { return ceil26(ascent26()); }
  [[nodiscard]] int descent() const { return ceil26(descent26()); }

  // A flow is the direction of the paragraph text was cut from; without one, text is a
  // paragraph of its own.
  [[nodiscard]] long measure26(std::string_view text, std::optional<Flow> flow = {});
  [[nodiscard]] int measure(std::string_view text, std::optional<Flow> flow = {}) {
    return ceil26(measure26(text, flow));
  }
  // The glyphs of text with the pen starting at (x, baseline), ready to draw, left to right.
  [[nodiscard]] std::vector<PlacedGlyph> place(std::string_view text, int x, int baseline,
                                               std::optional<Flow> flow = {});
  // The advance of Inter's glyph for one code point on its own, in 1/64 pixel.
  [[nodiscard]] long advance26(char32_t codePoint);

  static int ceil26(long v) { return static_cast<int>((v + 63) >> 6); }

 private:
  struct State;
  struct Glyph;
  struct Shaped;
  Face(std::unique_ptr<State> state, int size);
  const Shaped& shape(std::string_view text, std::optional<Flow> flow);

  std::unique_ptr<State> state_;
  int size_;
};

}  // namespace kx::templates
