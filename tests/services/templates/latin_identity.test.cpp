#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/templates/png.h"
#include "services/templates/program_face.h"
#include "services/templates/raster.h"

namespace kx::templates {
namespace {

// The PNG bytes of the pictures the layout and caption tests draw. Those whose text has no
// kerning pair come out byte for byte as the drawing made them before text was shaped;
// those with a pair (Inter's kerning is in its GPOS table, which the drawing ignored until
// text was shaped) differ by their kerned letters only, and their hash is the shaped one.
uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct LatinPicture {
  const char* name;
  uint64_t hash;
  std::function<Canvas()> draw;
  bool bold = true;
  int size = 0;
  std::vector<std::string> runs;  // the lines or words shaped on their own
  bool kerned = false;
};

// Whether any run is narrower or wider shaped than its glyphs' advances laid end to end.
bool hasKerning(const LatinPicture& p) {
  Face face = openFace(p.bold, p.size);
  for (const auto& run : p.runs) {
    long sum = 0;
    for (char c : run) sum += face.advance26(static_cast<unsigned char>(c));
    if (face.measure26(run) != sum) return true;
  }
  return false;
}

const Rgba kLatinWhite{255, 255, 255, 255}, kLatinYellow{0xff, 0xd9, 0x3d, 255};

Canvas headline(bool bold, int size, const std::string& text, int w, int h, TextStyle style) {
  Face face = openFace(bold, size);
  style.fontSize = size;
  return drawText(face, text, w, h, style);
}

Canvas caption(bool bold, int size, const std::string& text, int w, int h, const std::string& kind, size_t word) {
  Face face = openFace(bold, size);
  CaptionLayout layout(face, text, w, h, {.fontSize = size, .base = kLatinWhite, .highlight = kLatinYellow, .style = kind});
  return layout.draw(word);
}

std::vector<LatinPicture> fixtures() {
  const std::string fox = "the quick brown fox jumps over the lazy dog and keeps on running far away";
  return {
      {"H H 24", 0xbfe2900d193a0336ull, [] { return headline(true, 24, "H\nH", 1920, 1080, {.align = "left", .color = kLatinWhite}); }, true, 24, {"H"}, false},
      {"H H 96", 0x4f6bcbcb8538e28bull, [] { return headline(true, 96, "H\nH", 1920, 1080, {.align = "left", .color = kLatinWhite}); }, true, 96, {"H"}, false},
      {"H H 220", 0xc941a4c883fdd9fcull, [] { return headline(true, 220, "H\nH", 1920, 1080, {.align = "left", .color = kLatinWhite}); }, true, 220, {"H"}, false},
      {"Hello world", 0x6ec2222c96a8628ull, [] { return headline(true, 96, "Hello\n\nworld", 1920, 1080, {.color = {255, 0, 0, 255}}); }, true, 96, {"Hello", "world"}, true},
      {"W gradient", 0x95c9bf2d7b5c40e8ull,
       [] {
         return headline(true, 220, std::string(40, 'W'), 1920, 1080,
                         {.color = {255, 0, 0, 255}, .gradientEnd = Rgba{0, 0, 255, 255}});
       }, true, 220, {std::string(40, 'W')}, false},
      {"Hi left", 0xa32d32731aaaed55ull, [] { return headline(false, 48, "Hi", 1280, 720, {.align = "left", .color = kLatinWhite}); }, false, 48, {"Hi"}, false},
      {"Hi center", 0xb55c7bedece13892ull, [] { return headline(false, 48, "Hi", 1280, 720, {.align = "center", .color = kLatinWhite}); }, false, 48, {"Hi"}, false},
      {"Hi right", 0xf8d7c8c7aa6021bbull, [] { return headline(false, 48, "Hi", 1280, 720, {.align = "right", .color = kLatinWhite}); }, false, 48, {"Hi"}, false},
      {"fox reels", 0x5065ee47280fac82ull, [fox] { return caption(true, 64, fox, 1080, 1920, "reels", 0); }, true, 64, {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and", "keeps", "on", "running", "far", "away"}, true},
      {"alpha tiktok 1", 0xea0a1ed3ac88eb1ull, [] { return caption(true, 64, "alpha beta gamma", 1080, 1920, "tiktok", 1); }, true, 64, {"alpha", "beta", "gamma"}, false},
      {"alpha reels 1", 0xe3fb36b79d85dc62ull, [] { return caption(true, 64, "alpha beta gamma", 1080, 1920, "reels", 1); }, true, 64, {"alpha", "beta", "gamma"}, false},
      {"alpha subtitle 0", 0xc1ea6ef2cd799bf0ull, [] { return caption(false, 38, "alpha beta", 1080, 1920, "subtitle", 0); }, false, 38, {"alpha", "beta"}, false},
      {"one two three 2", 0xf52ea46090c1cbbdull, [] { return caption(true, 56, "one two three", 320, 568, "reels", 2); }, true, 56, {"one", "two", "three"}, true},
  };
}

TEST(LatinIdentity, PicturesMatchTheDrawingBeforeShapingUnlessKerned) {
  for (const auto& f : fixtures()) {
    auto png = encodePng(f.draw());
    ASSERT_TRUE(png) << f.name;
    EXPECT_EQ(fnv1a(*png), f.hash) << f.name << std::hex << " 0x" << fnv1a(*png);
    EXPECT_EQ(hasKerning(f), f.kerned) << f.name;
  }
}

}  // namespace
}  // namespace kx::templates
