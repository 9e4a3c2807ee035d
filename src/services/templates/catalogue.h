#pragma once
// The four fixed motion templates, in the order the page lists them.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kx::templates {

inline constexpr std::string_view kTextOverlay = "TextOverlay";
inline constexpr std::string_view kAnimatedCaption = "AnimatedCaption";
inline constexpr std::string_view kSlideshow = "KenBurnsSlideshow";
inline constexpr std::string_view kWaveform = "WaveformVisualizer";

struct TemplateMeta {
  std::string id;
  std::string label;
  std::string description;
  KX_JSON_RECORD(TemplateMeta, id, label, description)
};

const std::vector<TemplateMeta>& catalogue();
bool isKnownTemplate(std::string_view id);

}  // namespace kx::templates
