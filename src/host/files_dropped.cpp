/*
 * Turns a window's drop event into the page's event. Each dropped path must be remembered before
 * it is allowed and reported, and a refused one is logged and skipped without stopping the rest.
 * The target's description is rebuilt field by field, so members of the wrong type fall back to
 * defaults or are left out.
 */
#include "host/files_dropped.h"

#include <cmath>

#include "core/log.h"
#include "core/text.h"

namespace kx {

std::optional<DropTarget> dropTargetDetails(const Json& raw) {
  if (!raw.is_object()) return std::nullopt;
  // Accepts fractional coordinates and rounds halves away from zero: 12.5 gives 13 and -12.5 gives
  // -13. A missing or non-numeric member gives 0.
  auto integer = [&](const char* key) -> long long {
    auto it = raw.find(key);
    return it != raw.end() && it->is_number() ? std::llround(it->get<double>()) : 0;
  };
  DropTarget details{.x = integer("x"), .y = integer("y")};
  if (auto id = raw.find("id"); id != raw.end() && id->is_string()) details.id = id->get<std::string>();
  if (auto list = raw.find("classList"); list != raw.end() && list->is_array()) {
    for (const auto& c : *list) {
      if (c.is_string()) details.classList.push_back(c.get<std::string>());
    }
  }
  if (auto attributes = raw.find("attributes"); attributes != raw.end() && attributes->is_object()) {
    std::map<std::string, std::string> kept;
    for (const auto& [name, value] : attributes->items()) {
      if (value.is_string()) kept[name] = value.get<std::string>();
    }
    // Stays unset when no string attribute was found, which leaves the member out.
    if (!kept.empty()) details.attributes = std::move(kept);
  }
  return details;
}

void handleFilesDropped(const Json& eventData, const std::function<Result<void>(const std::string&)>& remember,
                        const std::function<void(const std::string&)>& allowFile, FrontendEvents& events) {
  std::vector<std::string> accepted;
  // Points into eventData and stays null when there is no usable list.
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
  // Sent even when no path was accepted, so the page still learns of the drop.
  events.emitUngated<events::FilesWereDropped>({.files = std::move(accepted), .details = dropTargetDetails(rawDetails)});
}

}  // namespace kx
