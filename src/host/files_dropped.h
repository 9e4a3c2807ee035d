#pragma once

#include <functional>
#include <string>

#include "core/events.h"
#include "core/json.h"
#include "core/result.h"

namespace kx {

// The window's drop event: {"droppedFiles": [...], "dropTargetDetails": {...}}. Each path
// `remember` accepts (the file access manager) is added to the allow-list; "files-dropped" then goes
// to the page with the accepted paths and the target's details (or null).
void handleFilesDropped(const Json& eventData, const std::function<Result<void>(const std::string&)>& remember,
                        const std::function<void(const std::string&)>& allowFile, FrontendEvents& events);

// The "details" member: x, y, id, classList and attributes (left out when empty), or null.
std::optional<DropTarget> dropTargetDetails(const Json& raw);

}  // namespace kx
