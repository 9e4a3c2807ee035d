#pragma once
// The store of images and videos returned by web services: each save gets a fresh private
// folder of its own under "<data directory>/generated", holding the bytes exactly as the
// provider sent them and their record.

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kx::provenance {

inline constexpr const char* kGenAiPrefix = "kadrilux-genai";
inline constexpr const char* kRunwayPrefix = "kadrilux-runway";

// `prefix` names the producer (kGenAiPrefix, kRunwayPrefix) and becomes the record's
// ai_origin; only the last path element of `name` is used. Returns the saved file's path.
// When only the record fails, the file stays saved and the error says so.
Result<std::string> writeGeneratedOutputAt(const std::string& root, const std::string& prefix,
                                           const std::string& name, std::string_view data);

// The same for output too large to hold in memory: `produce` must create the file at the
// path it is given completely, or leave nothing there and fail (a streamed download does).
// `origin`, when given, is the record's ai_origin in place of `prefix`.
Result<std::string> writeGeneratedOutputWith(const std::string& root, const std::string& prefix, const std::string& name,
                                             const std::function<Result<void>(const std::string& path)>& produce,
                                             std::string_view origin = {});

// The same under the data directory's "generated" folder.
Result<std::string> writeGeneratedOutput(const std::string& prefix, const std::string& name, std::string_view data);
// The data directory's "generated" folder.
std::string generatedOutputRoot();

}  // namespace kx::provenance
