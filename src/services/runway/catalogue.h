#pragma once
// The Runway models the page offers: fixed lists, in the page's order.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace kx {

struct RunwayModel {
  std::string id;
  std::string name;
  int creditsPerSec = 0;
  bool requiresImage = false;
  bool supportsTextOnly = false;
  std::vector<std::string> ratios;
  // Null for a model that only animates an image.
  std::optional<std::vector<std::string>> ratiosTextOnly;
  int maxDuration = 0;
  // Written by hand for the null of `ratiosTextOnly`; the page never sends a model back.
  template <typename J>
    requires nlohmann::detail::is_basic_json<J>::value
  friend void to_json(J& j, const RunwayModel& m) {
    j = J{{"id", m.id},
          {"name", m.name},
          {"creditsPerSec", m.creditsPerSec},
          {"requiresImage", m.requiresImage},
          {"supportsTextOnly", m.supportsTextOnly},
          {"ratios", m.ratios},
          {"ratiosTextOnly", m.ratiosTextOnly ? J(*m.ratiosTextOnly) : J(nullptr)},
          {"maxDuration", m.maxDuration}};
  }
};

struct RunwayImageModel {
  std::string id;
  std::string name;
  int creditsPerGen = 0;
  std::vector<std::string> ratios;
  KX_JSON_RECORD(RunwayImageModel, id, name, creditsPerGen, ratios)
};

namespace runway {

// The sizes a text-only video may have; any other is sent as the first.
const std::vector<std::string>& textOnlyRatios();

std::vector<RunwayModel> videoModels();
std::vector<RunwayImageModel> imageModels();

}  // namespace runway
}  // namespace kx
