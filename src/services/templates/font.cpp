#include "services/templates/font.h"

#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "services/templates/bidi.h"
#include "services/templates/fallback.h"
#include "services/templates/glyph_image.h"

namespace kx::templates {
namespace {

// Shaped runs kept per face; past this many the cache starts again (wrapping measures many
// candidate lines that are never drawn).
constexpr size_t kShapedRunsKept = 4096;

// Code points that belong with the letter before them rather than choosing a face of their
// own: marks, joiners, variation selectors, emoji modifiers and tags.
bool followsPrevious(char32_t c) {
  auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || c == 0x200C || c == 0x200D ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

}  // namespace

struct Face::Glyph {
  long advance26 = 0;
  int left = 0, top = 0;
  GlyphBitmap bitmap;
};

struct Face::Shaped {
  struct Item {
    const Glyph* glyph;
    long x26, y26;
  };
  std::vector<Item> items;
  long width26 = 0;
};

struct Face::State {
  // One FreeType face with its HarfBuzz font and the glyph images rendered from it.
  struct Font {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    double scale = 1;      // from the face's own pixels to the line's (bitmap faces)
    bool picture = false;  // colour bitmaps
    std::unordered_map<unsigned, Glyph> glyphs;
  };
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<Font>> fonts;  // [0] is Inter
  std::map<std::pair<std::string, int>, size_t> opened;
  bool bold = false;
  int size = 0;
  hb_buffer_t* buffer = hb_buffer_create();
  std::unordered_map<std::string, Shaped> shaped;

  ~State() {
    hb_buffer_destroy(buffer);
    for (auto& f : fonts) {
      if (f->font) hb_font_destroy(f->font);
      if (f->face) FT_Done_Face(f->face);
    }
    if (library) FT_Done_FreeType(library);
  }

  static bool release(FT_Face face) {
    FT_Done_Face(face);
    return false;
  }

  // Sizes face for the line: outlines at the pixel size, bitmap faces at their nearest strike
  // scaled to it. Fails for a face that cannot be sized.
  bool adopt(FT_Face face) {
    auto font = std::make_unique<Font>();
    font->face = face;
    if (FT_IS_SCALABLE(face)) {
      if (FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 72, 72)) return release(face);
    } else {
      if (face->num_fixed_sizes <= 0) return release(face);
      int best = 0;
      const FT_Pos wanted = FT_Pos{size} * 64;
      for (int i = 1; i < face->num_fixed_sizes; ++i) {
        long have = face->available_sizes[best].y_ppem, candidate = face->available_sizes[i].y_ppem;
        if ((have < wanted && candidate > have) || (candidate >= wanted && candidate < have)) best = i;
      }
      if (FT_Select_Size(face, best)) return release(face);
      font->scale = size / (static_cast<double>(face->available_sizes[best].y_ppem) / 64.0);
      font->picture = FT_HAS_COLOR(face);
    }
    font->font = hb_ft_font_create_referenced(face);
    // Hinted advances, as FreeType renders the glyphs.
    hb_ft_font_set_load_flags(font->font, FT_LOAD_DEFAULT | (font->picture ? FT_LOAD_COLOR : 0));
    fonts.push_back(std::move(font));
    return true;
  }

  // The font that draws codePoint: Inter when it has it, else the fallback (opened once), else
  // Inter's missing-glyph box.
  size_t fontFor(char32_t codePoint) {
    if (FT_Get_Char_Index(fonts[0]->face, codePoint)) return 0;
    auto source = fallbackFont(codePoint, bold);
    if (!source) return 0;
    auto [it, fresh] = opened.try_emplace({source->file, source->index}, 0);
    if (!fresh) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, source->file.c_str(), source->index, &face) == 0 && adopt(face))
      it->second = fonts.size() - 1;
    return it->second;
  }

  const Glyph& glyph(Font& font, unsigned index) {
    auto [it, fresh] = font.glyphs.try_emplace(index);
    Glyph& g = it->second;
    if (!fresh) return g;
    // A glyph that will not load or render is drawn as nothing, like a missing one.
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER | (font.picture ? FT_LOAD_COLOR : 0);
    if (FT_Load_Glyph(font.face, index, flags) != 0) return g;
    const FT_GlyphSlot slot = font.face->glyph;
    if (font.picture) {
      g.bitmap = scaledPicture(slot->bitmap, font.scale);
      g.left = static_cast<int>(std::lround(slot->bitmap_left * font.scale));
      g.top = static_cast<int>(std::lround(slot->bitmap_top * font.scale));
      g.advance26 = std::lround(static_cast<double>(slot->advance.x) * font.scale);
    } else {
      g.bitmap = coverageOf(slot->bitmap);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.advance26 = slot->advance.x;
    }
    return g;
  }

  // Appends the glyphs of text[start, end) shaped in one font and direction to out.
  void shapeRun(const std::u32string& text, size_t start, size_t end, size_t fontIndex, bool rtl, Shaped& out) {
    Font& font = *fonts[fontIndex];
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(start), static_cast<int>(end - start));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
      const Glyph& g = glyph(font, info[i].codepoint);
      out.items.push_back({&g, out.width26 + std::lround(pos[i].x_offset * font.scale),
                           std::lround(pos[i].y_offset * font.scale)});
      out.width26 += std::lround(pos[i].x_advance * font.scale);
    }
  }
};

Face::Face(std::unique_ptr<State> state, int size) : state_(std::move(state)), size_(size) {}
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;
Face::~Face() = default;

Result<Face> Face::open(std::string_view bytes, int pixelSize) {
  auto state = std::make_unique<State>();
  state->size = pixelSize;
  if (FT_Init_FreeType(&state->library)) return fail("parse font: cannot start FreeType");
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(state->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &face))
    return fail("parse font: not a font file");
  state->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  if (!FT_IS_SCALABLE(face) || !state->adopt(face)) return failf("parse font: cannot set size {}", pixelSize);
  return Face(std::move(state), pixelSize);
}

long Face::height26() const { return state_->fonts[0]->face->size->metrics.height; }
long Face::ascent26() const { return state_->fonts[0]->face->size->metrics.ascender; }
long Face::descent26() const { return -state_->fonts[0]->face->size->metrics.descender; }

const Face::Shaped& Face::shape(std::string_view text, std::optional<Flow> flow) {
  State& s = *state_;
  std::string key(text);
  if (flow) {
    key.push_back('\0');  // text never holds one
    key.push_back(*flow == Flow::rightToLeft ? 'r' : 'l');
  }
  if (auto it = s.shaped.find(key); it != s.shaped.end()) return it->second;
  if (s.shaped.size() >= kShapedRunsKept) s.shaped.clear();
  const std::u32string chars = codePoints(text);
  std::vector<size_t> fontOf;
  for (char32_t c : chars) {
    bool follow = !fontOf.empty() && followsPrevious(c) &&
                  (FT_Get_Char_Index(s.fonts[fontOf.back()]->face, c) || s.fonts[fontOf.back()]->picture ||
                   !FT_Get_Char_Index(s.fonts[0]->face, c));
    fontOf.push_back(follow ? fontOf.back() : s.fontFor(c));
  }
  const std::vector<int> levels = embeddingLevels(chars, flow);
  struct Run {
    size_t start, end, font;
    int level;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (runs.empty() || runs.back().font != fontOf[i] || runs.back().level != levels[i])
      runs.push_back({i, i, fontOf[i], levels[i]});
    runs.back().end = i + 1;
  }
  std::vector<int> runLevels;
  runLevels.reserve(runs.size());
  for (const auto& r : runs) runLevels.push_back(r.level);
  Shaped shaped;
  for (size_t k : visualOrder(runLevels)) {
    const Run& r = runs[k];
    s.shapeRun(chars, r.start, r.end, r.font, r.level % 2 == 1, shaped);
  }
  return s.shaped.emplace(std::move(key), std::move(shaped)).first->second;
}

long Face::measure26(std::string_view text, std::optional<Flow> flow) { return shape(text, flow).width26; }

long Face::advance26(char32_t codePoint) {
  State::Font& inter = *state_->fonts[0];
  return state_->glyph(inter, FT_Get_Char_Index(inter.face, codePoint)).advance26;
}

std::vector<PlacedGlyph> Face::place(std::string_view text, int x, int baseline, std::optional<Flow> flow) {
  std::vector<PlacedGlyph> placed;
  for (const auto& item : shape(text, flow).items) {
    const Glyph& g = *item.glyph;
    if (g.bitmap.coverage.empty()) continue;
    // Kerning moves the pen by fractions of a pixel; glyphs land on the nearest whole one.
    placed.push_back({&g.bitmap, x + static_cast<int>((item.x26 + 32) >> 6) + g.left,
                      baseline - static_cast<int>((item.y26 + 32) >> 6) - g.top});
  }
  return placed;
}

}  // namespace kx::templates
