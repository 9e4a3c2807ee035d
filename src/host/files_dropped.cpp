#include "host/files_dropped.h"

#include <cmath>

#include "core/log.h"
#include "core/text.h"

namespace kx {

OrderedJson dropTargetDetails(const Json& raw) {
  if (!raw.is_object()) return nullptr;
  auto integer = [&](const char* key) -> long long {
    auto it = raw.find(key);
    return it != raw.end() && it->is_number() ? std::llround(it->get<double>()) : 0;
  };
  OrderedJson details = OrderedJson::object();
  details["x"] = integer("x");
  details["y"] = integer("y");
  auto id = raw.find("id");
  details["id"] = id != raw.end() && id->is_string() ? id->get<std::string>() : "";
  OrderedJson classes = OrderedJson::array();
  if (auto list = raw.find("classList"); list != raw.end() && list->is_array()) {
    for (const auto& c : *list) {
      if (c.is_string()) classes.push_back(c.get<std::string>());
    }
  }
  details["classList"] = std::move(classes);
  if (auto attributes = raw.find("attributes"); attributes != raw.end() && attributes->is_object()) {
    OrderedJson kept = OrderedJson::object();
    for (const auto& [name, value] : attributes->items()) {
      if (value.is_string()) kept[name] = value.get<std::string>();
    }
    if (!kept.empty()) details["attributes"] = std::move(kept);
  }
  return details;
}

void handleFilesDropped(const Json& eventData, const std::function<Result<void>(const std::string&)>& remember,
                        const std::function<void(const std::string&)>& allowFile, FrontendEvents& events) {
  OrderedJson accepted = OrderedJson::array();
  const Json* paths = nullptr;
  if (eventData.is_object()) {
    if (auto it = eventData.find("droppedFiles"); it != eventData.end() && it->is_array()) paths = &*it;
  }
  if (paths) {
    for (const auto& entry : *paths) {
      if (!entry.is_string()) continue;
      const std::string path = entry.get<std::string>();
      // A test control's drop can carry any text; the system would cut the path at the NUL.
      auto remembered = path.find('\0') == std::string::npos ? remember(path) : fail("path contains a NUL character");
      if (!remembered) {
        log::linef("Failed to remember dropped file {}: {}", quote(path), remembered.error().message);
        continue;
      }
      if (allowFile) allowFile(path);
      accepted.push_back(path);
    }
  }
  Json rawDetails = eventData.is_object() ? eventData.value("dropTargetDetails", Json()) : Json();
  events.emitUngated("files-dropped", OrderedJson{{"files", std::move(accepted)}, {"details", dropTargetDetails(rawDetails)}});
}

}  // namespace kx
