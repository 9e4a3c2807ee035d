#include "services/templates/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/text.h"

namespace kx::templates {

struct Face::Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

Face::Face(std::unique_ptr<Library> library, int size) : library_(std::move(library)), size_(size) {}
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;
Face::~Face() = default;

Result<Face> Face::open(std::string_view bytes, int pixelSize) {
  auto lib = std::make_unique<Library>();
  if (FT_Init_FreeType(&lib->library)) return fail("parse font: cannot start FreeType");
  if (FT_New_Memory_Face(lib->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &lib->face))
    return fail("parse font: not a font file");
  if (FT_Set_Char_Size(lib->face, 0, FT_F26Dot6(pixelSize) * 64, 72, 72))
    return failf("parse font: cannot set size {}", pixelSize);
  return Face(std::move(lib), pixelSize);
}

long Face::height26() const { return library_->face->size->metrics.height; }
long Face::ascent26() const { return library_->face->size->metrics.ascender; }
long Face::descent26() const { return -library_->face->size->metrics.descender; }

const Face::Glyph& Face::glyph(unsigned index) {
  auto [it, fresh] = glyphs_.try_emplace(index);
  if (!fresh) return it->second;
  Glyph& g = it->second;
  FT_Face face = library_->face;
  // A glyph that will not load or render is drawn as nothing, like a missing one.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0) return g;
  const FT_GlyphSlot slot = face->glyph;
  g.advance26 = slot->advance.x;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
  g.bitmap.width = static_cast<int>(bm.width);
  g.bitmap.rows = static_cast<int>(bm.rows);
  g.bitmap.pitch = static_cast<int>(bm.width);
  g.bitmap.coverage.resize(size_t(bm.width) * bm.rows);
  for (unsigned row = 0; row < bm.rows; ++row) {
    const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
    std::copy(src, src + bm.width, g.bitmap.coverage.begin() + static_cast<long>(row) * bm.width);
  }
  return g;
}

template <typename Step>
long Face::walk(std::string_view text, Step step) {
  FT_Face face = library_->face;
  bool kerning = FT_HAS_KERNING(face);
  long pen = 0;
  unsigned previous = 0;
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    int cp = decodeUtf8(text, i, length);
    unsigned index = FT_Get_Char_Index(face, cp < 0 ? 0xFFFD : static_cast<FT_ULong>(cp));
    if (kerning && previous && index) {
      FT_Vector delta{};
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    const Glyph& g = glyph(index);
    step(g, pen);
    pen += g.advance26;
    previous = index;
  }
  return pen;
}

long Face::measure26(std::string_view text) {
  return walk(text, [](const Glyph&, long) {});
}

std::vector<PlacedGlyph> Face::place(std::string_view text, int x, int baseline) {
  std::vector<PlacedGlyph> placed;
  walk(text, [&](const Glyph& g, long pen26) {
    if (g.bitmap.coverage.empty()) return;
    // Hinted advances are whole pixels, so the pen stays on the pixel grid.
    placed.push_back({&g.bitmap, x + static_cast<int>(pen26 >> 6) + g.left, baseline - g.top});
  });
  return placed;
}

}  // namespace kx::templates
