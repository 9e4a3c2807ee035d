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

// The PNG bytes of the pictures the layout and caption tests draw, as the drawing made them
// before text was shaped. Text that Inter covers and that has no kerning pair must come out
// byte for byte the same.
uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct LatinPicture {
  const char* name;
  uint64_t hash;
  std::function<Canvas()> draw;
};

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
      {"H H 24", 0xbfe2900d193a0336ull, [] { return headline(true, 24, "H\nH", 1920, 1080, {.align = "left", .color = kLatinWhite}); }},
      {"H H 96", 0x4f6bcbcb8538e28bull, [] { return headline(true, 96, "H\nH", 1920, 1080, {.align = "left", .color = kLatinWhite}); }},
      {"H H 220", 0xc941a4c883fdd9fcull, [] { return headline(true, 220, "H\nH", 1920, 1080, {.align = "left", .color = kLatinWhite}); }},
      {"Hello world", 0x8fd8e70559a501a4ull, [] { return headline(true, 96, "Hello\n\nworld", 1920, 1080, {.color = {255, 0, 0, 255}}); }},
      {"W gradient", 0x95c9bf2d7b5c40e8ull,
       [] {
         return headline(true, 220, std::string(40, 'W'), 1920, 1080,
                         {.color = {255, 0, 0, 255}, .gradientEnd = Rgba{0, 0, 255, 255}});
       }},
      {"Hi left", 0xa32d32731aaaed55ull, [] { return headline(false, 48, "Hi", 1280, 720, {.align = "left", .color = kLatinWhite}); }},
      {"Hi center", 0xb55c7bedece13892ull, [] { return headline(false, 48, "Hi", 1280, 720, {.align = "center", .color = kLatinWhite}); }},
      {"Hi right", 0xf8d7c8c7aa6021bbull, [] { return headline(false, 48, "Hi", 1280, 720, {.align = "right", .color = kLatinWhite}); }},
      {"fox reels", 0xf93679d0f5d58a69ull, [fox] { return caption(true, 64, fox, 1080, 1920, "reels", 0); }},
      {"alpha tiktok 1", 0xea0a1ed3ac88eb1ull, [] { return caption(true, 64, "alpha beta gamma", 1080, 1920, "tiktok", 1); }},
      {"alpha reels 1", 0xe3fb36b79d85dc62ull, [] { return caption(true, 64, "alpha beta gamma", 1080, 1920, "reels", 1); }},
      {"alpha subtitle 0", 0xc1ea6ef2cd799bf0ull, [] { return caption(false, 38, "alpha beta", 1080, 1920, "subtitle", 0); }},
      {"one two three 2", 0xb853a086ccb5f06dull, [] { return caption(true, 56, "one two three", 320, 568, "reels", 2); }},
  };
}

TEST(LatinIdentity, PicturesMatchTheUnshapedDrawing) {
  for (const auto& f : fixtures()) {
    auto png = encodePng(f.draw());
    ASSERT_TRUE(png) << f.name;
    EXPECT_EQ(fnv1a(*png), f.hash) << f.name << std::hex << " 0x" << fnv1a(*png);
  }
}

}  // namespace
}  // namespace kx::templates
