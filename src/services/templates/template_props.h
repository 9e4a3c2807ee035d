#pragma once
// Each template's properties with their limits and rendering defaults, read in the order
// validation reports them. Validation calls these for the first error; the compilers call
// them again for the values.

#include <string>

#include "core/json.h"
#include "core/result.h"
#include "services/templates/timed_words.h"

namespace kx::templates {

struct TextOverlayProps {
  std::string text;
  double fontSize = 0;
  std::string textAlign;
  std::string fontWeight;
  bool gradient = false;
  bool kenBurns = true;
  std::string backgroundColor, textColor, gradientFrom, gradientTo;
};

struct CaptionProps {
  std::string caption;
  std::string style;
  std::string position;
  int wordDuration = 0;
  std::string backgroundColor, highlightColor, baseColor;
  bool outline = true;
  // With spoken times the caption follows them, a page of words at a time, and the
  // caption text and wordDuration are not drawn from.
  std::vector<TimedWord> words;
  int wordsPerPage = 0;
};

struct SlideshowProps {
  double secondsPerImage = 0;
  double transitionDuration = 0;
  double zoomAmount = 0;
  std::string transitionType;
  bool vignette = true;
  std::string backgroundColor;
};

struct WaveformProps {
  std::string mode;
  int barCount = 0;
  double smoothing = 0;
  double amplitude = 0;
  std::string title;
  std::string backgroundColor, primaryColor, secondaryColor;
};

Result<TextOverlayProps> readTextOverlayProps(const Json& props);
Result<CaptionProps> readCaptionProps(const Json& props);
Result<SlideshowProps> readSlideshowProps(const Json& props);
Result<WaveformProps> readWaveformProps(const Json& props);

}  // namespace kx::templates
