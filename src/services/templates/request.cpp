/*
 * Converts a RenderRequest from and to JSON. Reading treats a missing or null key as an empty
 * string or zero and refuses a wrong type; writing leaves out those same empty strings and zeros,
 * so they read back the same.
 */
#include "services/templates/request.h"

namespace kx::templates {
namespace {

using JsonType = Json::value_t;

std::string readString(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) refuseJson(std::string(key) + " must be a string");
  return it->get<std::string>();
}

// An absent key and a sent 0 both give 0, so the caller cannot tell them apart.
int64_t readInteger(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return 0;
  auto number = readNumber<int64_t>(*it);
  if (!number) refuseJson(std::string(key) + " must be an integer");
  return *number;
}

}  // namespace

void from_json(const Json& j, RenderRequest& r) {
  // Comes first because find on an array or a string just returns end(), which would read as a
  // request with every field empty.
  if (!j.is_object()) refuseJson("render request must be an object");
  r.templateId = readString(j, "templateId");
  r.compositionId = readString(j, "compositionId");
  r.outputName = readString(j, "outputName");
  r.codec = readString(j, "codec");
  r.quality = readString(j, "quality");
  r.width = readInteger(j, "width");
  r.height = readInteger(j, "height");
  r.fps = readInteger(j, "fps");
  r.durationInFrames = readInteger(j, "durationInFrames");

  r.props = Json::object();
  if (auto it = j.find("props"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) refuseJson("props must be an object");
    r.props = *it;
  }
  // A reused r would otherwise keep asset keys from an earlier read beside the new ones.
  r.assets.clear();
  if (auto it = j.find("assets"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) refuseJson("assets must be an object");
    for (const auto& [key, value] : it->items()) {
      if (!value.is_string()) refuseJson("asset " + key + " must be a path string");
      r.assets[key] = value.get<std::string>();
    }
  }
}

void to_json(Json& j, const RenderRequest& r) {
  j = Json::object();
  auto putString = [&](const char* key, const std::string& value) {
    if (!value.empty()) j[key] = value;
  };
  auto putInteger = [&](const char* key, int64_t value) {
    if (value != 0) j[key] = value;
  };
  putString("templateId", r.templateId);
  putString("compositionId", r.compositionId);
  // Written even when empty: a default-made request gives "props": null, which from_json turns
  // into an empty object.
  j["props"] = r.props;
  j["assets"] = r.assets;
  putString("outputName", r.outputName);
  putString("codec", r.codec);
  putString("quality", r.quality);
  putInteger("width", r.width);
  putInteger("height", r.height);
  putInteger("fps", r.fps);
  putInteger("durationInFrames", r.durationInFrames);
}

}  // namespace kx::templates
