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

template <typename T>
void putIfSet(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

}  // namespace

Findings initialFindings() { return Findings{.version = versionString(), .os = "linux", .arch = kArch}; }

std::string encodeMarker(const Findings& findings) {
  // Json keeps its keys sorted, which is the order the marker promises.
  Json object{{"version", findings.version}, {"os", findings.os}, {"arch", findings.arch}, {"ok", findings.ok}};
  putIfSet(object, "executable", findings.executable);
  putIfSet(object, "ffmpeg_path", findings.ffmpegPath);
  putIfSet(object, "ffprobe_path", findings.ffprobePath);
  putIfSet(object, "encoder", findings.encoder);
  putIfSet(object, "ffmpeg_is_packaged", findings.ffmpegIsPackaged);
  putIfSet(object, "ffmpeg_version", findings.ffmpegVersion);
  putIfSet(object, "encoded_bytes", findings.encodedBytes);
  putIfSet(object, "encoded_codec", findings.encodedCodec);
  putIfSet(object, "error", findings.error);
  try {
    return object.dump(2) + "\n";
  } catch (const Json::type_error&) {
    return "{\"ok\":false,\"error\":\"marker could not be encoded\"}\n";
  }
}

}  // namespace kx::smoke
