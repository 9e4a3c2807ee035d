/*
 * Holds the fixed template list and checks ids against it by exact, case-sensitive comparison.
 */
#include "services/templates/catalogue.h"

#include <algorithm>

namespace kx::templates {

const std::vector<TemplateMeta>& catalogue() {
  // Built once, on the first call, even if threads race for it; the returned reference stays valid
  // until the program exits.
  static const std::vector<TemplateMeta> entries{
      {std::string(kTextOverlay), "Text Overlay", "Animated text over a color or image background."},
      {std::string(kAnimatedCaption), "Animated Caption", "Burned-in captions over video."},
      {std::string(kSlideshow), "Slideshow (Ken Burns)", "Image slideshow with pan, zoom, and transitions."},
      {std::string(kWaveform), "Waveform Visualizer", "Audio waveform with an optional cover image."},
  };
  return entries;
}

bool isKnownTemplate(std::string_view id) {
  const auto& all = catalogue();
  return std::any_of(all.begin(), all.end(), [&](const TemplateMeta& m) { return m.id == id; });
}

}  // namespace kx::templates
