#pragma once
// What the page asks for (RenderRequest) and what validation turns it into (RenderPlan),
// the only form the drawing and compiling code ever sees.

#include <cstdint>
#include <map>
#include <string>

#include "core/json.h"

namespace kx::templates {

struct RenderRequest {  // NOLINT(bugprone-exception-escape): a null Json allocates nothing, so making one cannot throw
  std::string templateId;
  std::string compositionId;
  Json props;  // an object of name to value; null counts as empty
  std::map<std::string, std::string> assets;
  std::string outputName;
  std::string codec;
  std::string quality;
  int64_t width = 0;
  int64_t height = 0;
  int64_t fps = 0;
  int64_t durationInFrames = 0;
};

// Strict reading: a number with a fraction or out of range where an integer belongs, a
// non-string asset path or props that are not an object are refused as a type error
// (the bridge answers them as invalid arguments) instead of being cast into garbage.
void from_json(const Json& j, RenderRequest& request);
void to_json(Json& j, const RenderRequest& request);

struct RenderPlan {
  std::string templateId;
  int width = 0;
  int height = 0;
  int fps = 0;
  int frames = 0;
  double seconds = 0;
  std::string quality;
  std::string outputPath;
  std::map<std::string, std::string> assets;  // key to resolved path
  Json props = Json::object();

  [[nodiscard]] const std::string* asset(const std::string& key) const {
    auto it = assets.find(key);
    return it == assets.end() ? nullptr : &it->second;
  }
};

}  // namespace kx::templates
