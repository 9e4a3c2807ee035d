#include "services/templates/frequency_bars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <fmt/format.h>

#include "services/templates/png.h"

namespace kx::templates {
namespace {

// The page's analyser maps -100 dB to 0 and -30 dB to 1; showfreqs' log scale spans
// 20·log10(kStripFloor) dB to 0 dB over the strip's rows, top row loudest.
constexpr double kQuietestDb = -100, kLoudestDb = -30;
constexpr double kStripFloor = 1e-6;
// A pixel index no strip has: remap leaves the pixel unlit.
constexpr uint16_t kNowhere = 0xffff;

// How each shape turns loudness into reach: a foot always drawn, then a share of the
// amplitude up to a cap (the page's percentages over 100).
struct Reach {
  double foot, perLevel, cap;
};
constexpr Reach kBarReach{0.05, 0.75, 0.95};
constexpr Reach kSpokeReach{0.10, 0.32, 0.42};
constexpr int kAnalysisRate = 48000;  // the page's analyser runs at this rate too
constexpr double kQuietestLevel = 0.025;  // the page draws no bar lower than this level

// Bars fill the frame width but a margin of 2% each side; each bar takes the middle 80% of
// its slot. A spoke is 0.7% of the frame width wide.
constexpr double kBarMargin = 0.02, kBarShare = 0.8, kSpokeWidth = 0.007;

// The same tone reads a different number of decibels in the two analysers: the page
// divides a bin by the window length and uses the classic Blackman window, showfreqs
// divides by the window's sum of squares and uses the exact one. The difference, added
// to the page's decibels, gives showfreqs'.
double stripOffsetDb(int window) {
  double page = 0, exact = 0, exactSquares = 0;
  for (int n = 0; n < window; ++n) {
    const double a = 2 * std::numbers::pi * n;
    page += 0.42 - 0.5 * std::cos(a / window) + 0.08 * std::cos(2 * a / window);
    const double w = 0.42659 - 0.49656 * std::cos(a / (window - 1)) + 0.076849 * std::cos(2 * a / (window - 1));
    exact += w;
    exactSquares += w * w;
  }
  return 20 * std::log10((exact / exactSquares) / (page / window));
}

// The strip row that is lit exactly when the bar's loudness reaches `level`: showfreqs
// lights the rows from floor(a·rows − 1) down, a being the bin's log-scaled quietness.
int stripRowFor(double level, double offsetDb) {
  const double db = kQuietestDb + level * (kLoudestDb - kQuietestDb) + offsetDb;
  const double quietness = db / (20 * std::log10(kStripFloor));
  return std::clamp(static_cast<int>(std::lround(quietness * kStripRows)) - 2, 0, kStripRows - 1);
}

// The strip row of a bar pixel `reach` frame heights from the bar's foot, or none when no
// loudness makes the bar reach that far.
std::optional<int> stripRowAt(bool circle, double reach, double amplitude, double offsetDb) {
  const Reach& r = circle ? kSpokeReach : kBarReach;
  if (barReach(circle, 0, amplitude) >= reach) return kStripRows - 1;  // the bottom row is always lit
  if (barReach(circle, 1, amplitude) < reach) return std::nullopt;
  return stripRowFor((reach - r.foot) / (amplitude * r.perLevel), offsetDb);
}

// A 16-bit sample as the PNG encoder takes it: in this machine's byte order.
std::string sample16(uint16_t value) {
  std::string bytes(2, '\0');
  std::memcpy(bytes.data(), &value, 2);
  return bytes;
}

}  // namespace

int drawnBars(const SpectrumShape& shape) { return std::clamp(shape.barCount, 1, kMostDrawnBars); }

int analysisWindow(int barCount) {
  int window = 32;
  while (window < barCount * 2) window *= 2;
  return window;
}

double barReach(bool circle, double level, double amplitude) {
  const Reach& r = circle ? kSpokeReach : kBarReach;
  return r.foot + std::min(r.cap, std::max(kQuietestLevel, level) * amplitude * r.perLevel);
}

std::optional<BarPoint> barPointAt(const SpectrumShape& shape, int x, int y) {
  const int bars = drawnBars(shape);
  const double w = shape.width, h = shape.height;
  const double px = x + 0.5, py = y + 0.5;
  if (!shape.circle) {
    const double slot = w * (1 - 2 * kBarMargin) / bars;
    const double along = px - w * kBarMargin;
    const int bar = static_cast<int>(std::floor(along / slot));
    const double inside = along - bar * slot;
    const double gap = slot * (1 - kBarShare) / 2;
    if (bar < 0 || bar >= bars || inside < gap || inside >= slot - gap) return std::nullopt;
    return BarPoint{bar, (h - py) / h};
  }
  // Spoke i points up, turned clockwise by i/bars of a turn, as the page rotates it.
  const double dx = px - w / 2, dy = py - h / 2;
  const double turn = std::atan2(dx, -dy) / (2 * std::numbers::pi);
  const int bar = static_cast<int>(((std::lround(turn * bars) % bars) + bars) % bars);
  const double angle = 2 * std::numbers::pi * bar / bars;
  const double along = dx * std::sin(angle) - dy * std::cos(angle);
  const double across = std::abs(dx * std::cos(angle) + dy * std::sin(angle));
  if (along < 0 || across > w * kSpokeWidth / 2) return std::nullopt;
  return BarPoint{bar, along / h};
}

int averagingFrames(double smoothing, int fps) {
  const double kept = std::pow(smoothing, 60.0 / std::max(fps, 1));
  return std::max(1, static_cast<int>(std::lround(1 / (1 - kept))));
}

std::string spectrumStrip(const SpectrumShape& shape, int fps, double smoothing) {
  const int window = analysisWindow(shape.barCount);
  // The page's analyser hears the channels mixed down to one, at its own fixed rate: a bin's
  // frequency band depends on the rate, so both analyse the same rate whatever the file's.
  return fmt::format(
      "aresample={},aformat=channel_layouts=mono,showfreqs=s={}x{}:r={}:mode=bar:ascale=log:fscale=lin:win_size={}:"
      "win_func=blackman:averaging={}:minamp={}:colors=white,format=gray",
      kAnalysisRate, window / 2, kStripRows, fps, window, averagingFrames(smoothing, fps), kStripFloor);
}

Result<SpectrumFiles> writeSpectrumFiles(const SpectrumShape& shape, const std::string& folder) {
  const double offsetDb = stripOffsetDb(analysisWindow(shape.barCount));
  const size_t pixels = size_t(shape.width) * shape.height;
  std::string xmap, ymap, paint;
  xmap.reserve(pixels * 2), ymap.reserve(pixels * 2), paint.reserve(pixels * 3);
  const double longest = shape.circle ? kLongestSpoke : 1.0;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      auto point = barPointAt(shape, x, y);
      auto row = point ? stripRowAt(shape.circle, point->reach, shape.amplitude, offsetDb) : std::nullopt;
      xmap += sample16(row ? uint16_t(point->bar) : kNowhere);
      ymap += sample16(row ? uint16_t(*row) : kNowhere);
      const double t = point ? std::clamp(point->reach / longest, 0.0, 1.0) : 0.0;
      auto mix = [t](uint8_t foot, uint8_t tip) { return char(std::lround(foot * (1 - t) + tip * t)); };
      paint += mix(shape.foot.r, shape.tip.r);
      paint += mix(shape.foot.g, shape.tip.g);
      paint += mix(shape.foot.b, shape.tip.b);
    }
  }
  SpectrumFiles files{folder + "/xmap.png", folder + "/ymap.png", folder + "/paint.png"};
  const int w = shape.width, h = shape.height;
  TRY_VOID(writePieces(files.xmap, {TRY(encodeStillPng(xmap, w, h, StillPixels::kGray16))}));
  TRY_VOID(writePieces(files.ymap, {TRY(encodeStillPng(ymap, w, h, StillPixels::kGray16))}));
  TRY_VOID(writePieces(files.paint, {TRY(encodeStillPng(paint, w, h, StillPixels::kRgb8))}));
  return files;
}

}  // namespace kx::templates
