#include "services/package_smoke/marker.h"

#include "core/json.h"
#include "core/version.h"

namespace kx::smoke {

namespace {

#if defined(__x86_64__)
constexpr const char* kArch = "amd64";
#elif defined(__aarch64__)
constexpr const char* kArch = "arm64";
#else
#error "no architecture name for this target"
#endif

}  // namespace

Findings initialFindings() { return Findings{.version = versionString(), .os = "linux", .arch = kArch}; }

std::string encodeMarker(const Findings& findings) {
  // Json keeps its keys sorted, which is the order the marker promises.
  try {
    return Json(findings).dump(2) + "\n";
  } catch (const Json::type_error&) {
    return "{\"ok\":false,\"error\":\"marker could not be encoded\"}\n";
  }
}

}  // namespace kx::smoke
