// Caption drawing at the largest size a caption gets: 50 words (the most validation lets
// through), so 50 full 1080 × 1920 frames drawn and PNG-encoded. Target: 1.0 s in all.
// The emoji run puts a colour emoji in every word (shaped, drawn from the fallback face):
// target within 1.2 × the Latin tiktok figure.

#include <benchmark/benchmark.h>

#include "app/fonts.h"
#include "services/templates/raster.h"

namespace {

using namespace kx::templates;

void BM_CaptionFrames50(benchmark::State& state, std::string style, bool emoji) {
  FontFiles fonts = kx::assets::programFonts().value();
  const char* kEmoji[] = {"\xf0\x9f\x94\xa5", "\xf0\x9f\x98\x80", "\xf0\x9f\x8e\x89", "\xf0\x9f\x9a\x80"};
  std::string caption;
  for (int i = 0; i < 50; ++i) {
    caption += i % 3 ? "word" : "caption";
    if (emoji) caption += kEmoji[i % 4];
    caption += ' ';
  }
  CaptionStyle captionStyle{.fontSize = style == "tiktok" ? 64 : 38,
                            .position = "bottom",
                            .base = {255, 255, 255, 255},
                            .highlight = {0xff, 0xd9, 0x3d, 255},
                            .style = style};
  for (auto _ : state) {
    auto drawn = rasterCaptionFrames(fonts, caption, 1080, 1920, captionStyle);
    if (!drawn || drawn->paths.size() != 1) state.SkipWithError("drawing failed");  // one file of 50 frames
    benchmark::DoNotOptimize(drawn);
  }
}
BENCHMARK_CAPTURE(BM_CaptionFrames50, tiktok, std::string("tiktok"), false)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_CaptionFrames50, subtitle, std::string("subtitle"), false)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_CaptionFrames50, tiktok_emoji, std::string("tiktok"), true)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
