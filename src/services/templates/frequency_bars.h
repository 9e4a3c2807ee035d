#pragma once
// The waveform visualizer's moving picture, drawn as the studio's live preview draws it: the
// track's frequency spectrum as bars rising from the bottom edge, or as spokes bursting out
// of the centre, painted with a gradient from the bar colour at their foot to the gradient
// end colour at full reach.
//
// ffmpeg's showfreqs draws the spectrum as a small strip, one column per frequency bin and
// one row per step of loudness; remap then carries the strip onto the frame through two
// maps drawn here once per render (for each frame pixel: the strip pixel that says whether
// the bar there reaches this far), and the lit pixels let the painted gradient through.
// The maps hold the whole shape, so the bars' layout and their height as a function of
// loudness live in this file alone, not in a filter expression evaluated per pixel and frame.

#include <optional>
#include <string>

#include "core/result.h"
#include "services/templates/props.h"

namespace kx::templates {

// What the preview draws at most; later bars are not drawn.
inline constexpr int kMostDrawnBars = 128;

struct SpectrumShape {
  bool circle = false;
  int width = 0, height = 0;
  int barCount = 0;  // the template's barCount, drawn up to kMostDrawnBars
  double amplitude = 0;
  Rgba foot{}, tip{};
};

// The bars drawn and the analysis window, as the page's analyser has them: a window of the
// power of two at or above twice the bars (at least 32), whose bin i is bar i.
int drawnBars(const SpectrumShape& shape);
int analysisWindow(int barCount);
// How far a bar of loudness `level` (0 to 1, the analyser's byte over 255) reaches, in frame
// heights: up from the bottom edge for bars, out from the centre for spokes.
double barReach(bool circle, double level, double amplitude);
// The longest reach of a spoke, which the gradient spans; bars' gradient spans the frame height.
inline constexpr double kLongestSpoke = 0.52;

// The frame pixel's bar and its distance along that bar (frame heights), or none when the
// pixel lies between bars.
struct BarPoint {
  int bar = 0;
  double reach = 0;
};
std::optional<BarPoint> barPointAt(const SpectrumShape& shape, int x, int y);

// Frames of analysis that showfreqs averages, for the page's smoothing constant: the
// analyser smooths each of its ~60 readings a second, a render frame spans 60/fps of them.
int averagingFrames(double smoothing, int fps);

// The strip showfreqs draws: one column per bin of the window, kStripRows rows.
inline constexpr int kStripRows = 1200;
std::string spectrumStrip(const SpectrumShape& shape, int fps, double smoothing);

struct SpectrumFiles {
  std::string xmap, ymap, paint;
};
// The two remap maps (16-bit grey) and the painted gradient, as PNGs written into folder.
Result<SpectrumFiles> writeSpectrumFiles(const SpectrumShape& shape, const std::string& folder);

}  // namespace kx::templates
