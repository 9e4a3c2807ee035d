#include "services/templates/validate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "core/ffmpeg_call.h"
#include "core/files.h"
#include "core/sys.h"
#include "core/media_kinds.h"
#include "core/text.h"
#include "services/templates/catalogue.h"
#include "services/templates/props.h"
#include "services/templates/template_props.h"

namespace kx::templates {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kImagePrefix = "images.";
constexpr auto kImageCheckTime = std::chrono::seconds(20);

Result<std::string> resolvePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::unexpected(fileError("lstat", path, errno));
  return std::string(resolved);
}

// mkdir -p with 0755 for each folder it creates (the umask still applies).
Result<void> makeFolders(const std::string& dir) {
  if (dir.empty()) return fail("mkdir: empty path");
  return makeDirs(dir, 0755);
}

bool isSimpleMp4Name(std::string_view name) {
  if (name.size() < 5 || name.size() > 132 || !name.ends_with(".mp4")) return false;
  auto stem = name.substr(0, name.size() - 4);
  if (!std::isalnum(static_cast<unsigned char>(stem[0]))) return false;
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

bool keyAllowed(std::string_view id, std::string_view key) {
  if (id == kTextOverlay) return key == "imagePath";
  if (id == kAnimatedCaption) return key == "videoPath" || key == "audioPath";
  if (id == kSlideshow) return key == "audioPath" || key.starts_with(kImagePrefix);
  return key == "audioPath" || key == "coverImage";
}

media::Kind kindOfKey(std::string_view key) {
  if (key == "videoPath") return media::Kind::Video;
  if (key == "audioPath") return media::Kind::Audio;
  return media::Kind::Image;
}

// A decoded still is held whole by every filter it passes (scale, pad, zoompan keep RGBA
// copies), so its pixel count bounds the render's memory: a 420 KB PNG of 12000 × 12000
// took 1.8 GB. 50 megapixels is more than any camera's photo a user would frame.
constexpr int64_t kMaxImagePixels = 50'000'000;

// The size in ffmpeg's refusal of a picture over "-max_pixels": "Picture size 12000x12000
// exceeds specified max pixel count 50000000, ...".
std::optional<std::pair<int64_t, int64_t>> refusedSize(std::string_view said) {
  constexpr std::string_view kLead = "Picture size ";
  for (size_t at = said.find(kLead); at != std::string_view::npos; at = said.find(kLead, at + 1)) {
    std::string_view rest = said.substr(at + kLead.size());
    int64_t width = 0, height = 0;
    auto [x, widthError] = std::from_chars(rest.data(), rest.data() + rest.size(), width);
    if (widthError != std::errc{} || x == rest.data() + rest.size() || *x != 'x') continue;
    auto [end, heightError] = std::from_chars(x + 1, rest.data() + rest.size(), height);
    if (heightError == std::errc{} && std::string_view(end, rest.data() + rest.size()).starts_with(" exceeds")) {
      return std::pair{width, height};
    }
  }
  return std::nullopt;
}

// ffmpeg loops for ever on a looped still it cannot decode, holding the render slot until
// a cancel, and a PNG header alone can look like a picture to a prober: decoding one
// frame is the test that counts. The pipe reader knows the picture by its bytes, as the
// render will, and reads the path as one file, so a '%' in a name is no sequence pattern.
// "-max_pixels" makes the decoder refuse an oversized picture from its header, before it
// allocates anything.
Result<void> checkDecodable(const std::string& ffmpeg, const std::string& key, const std::string& path,
                            const std::string& named) {
  std::string failed = fmt::format("asset {} is not a decodable image: {}", quote(key), named);
  TRY_VOID(callFFmpeg(FFmpegCall{
      .argv = {ffmpeg, "-nostdin", "-v", "error", "-xerror", "-max_pixels", std::to_string(kMaxImagePixels), "-f",
               "image2pipe", "-i", path, "-map", "0:v:0", "-frames:v", "1", "-f", "null", "-"},
      .failed = failed,
      .deadline = std::chrono::steady_clock::now() + kImageCheckTime,
      .tailBytes = 4096,
      .explain =
          [&](std::string_view, const StderrTail& tail) -> std::optional<std::string> {
            if (auto size = refusedSize(tail.text())) {
              return fmt::format(
                  "asset {} is {} × {} pixels ({:.1f} megapixels); an image may have at most {} megapixels: {}",
                  quote(key), size->first, size->second, double(size->first) * double(size->second) / 1e6,
                  kMaxImagePixels / 1'000'000, named);
            }
            return std::nullopt;
          },
  }));
  return {};
}

struct DecodeCheck {
  std::string key, resolved, named;
};

Result<std::string> checkAsset(std::string_view id, const std::string& key, const std::string& path,
                               std::vector<DecodeCheck>& decodes) {
  if (!keyAllowed(id, key)) return failf("asset {} is not valid for {}", quote(key), id);
  if (key.starts_with(kImagePrefix) && assetIndex(key, kImagePrefix) < 0)
    return failf("asset {} must use a non-negative image index", quote(key));
  if (!path.starts_with('/')) return failf("asset {} must be an absolute path", quote(key));
  // A NUL would cut the path short for the system calls below, which would then vouch
  // for a different file than the one named.
  struct stat st {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return failf("asset {} must be a readable regular file", quote(key));
  if (auto readable = sys::open(path, {.flags = O_RDONLY | O_NONBLOCK}); !readable) {
    return failf("asset {} is not readable: {}", quote(key), readable.error().message);
  }
  if (!media::takes(media::kTemplates, kindOfKey(key), path)) return failf("asset {} has an unsupported file type", quote(key));
  std::string resolved = TRY_WITH(resolvePath(path), fmt::format("resolve asset {}", quote(key)));
  if (kindOfKey(key) == media::Kind::Image) decodes.push_back({key, resolved, path});
  return resolved;
}

Result<void> checkProps(std::string_view id, const RenderPlan& plan) {
  if (id == kTextOverlay) {
    TRY(readTextOverlayProps(plan.props));
  } else if (id == kAnimatedCaption) {
    TRY(readCaptionProps(plan.props));
  } else if (id == kSlideshow) {
    if (indexedAssets(plan.assets, kImagePrefix).empty()) return fail("KenBurnsSlideshow requires at least one image");
    TRY(readSlideshowProps(plan.props));
  } else {
    if (!plan.asset("audioPath")) return fail("WaveformVisualizer requires audioPath");
    TRY(readWaveformProps(plan.props));
  }
  return {};
}

Result<std::string> outputPath(const std::string& outputDir, const std::string& name) {
  TRY_WITH(makeFolders(outputDir), "create output directory");
  std::string dir = TRY_WITH(resolvePath(outputDir), "resolve output directory");
  std::string path = (fs::path(dir) / name).string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return fail("outputName must not refer to a symbolic link");
  } else if (errno != ENOENT) {
    return std::unexpected(fileError("lstat", path, errno).wrap("inspect output path"));
  }
  return path;
}

}  // namespace

std::string defaultOutputName(std::string_view templateId, std::chrono::system_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return fmt::format("{}-{:04}{:02}{:02}-{:02}{:02}{:02}.{:03}.mp4", templateId, local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
}

namespace {

// Every check but the decodes, which are listed for the caller: those of the assets before
// the first failed check, if one failed.
Result<RenderPlan> checkWithoutDecoding(const RenderRequest& request, const ValidationContext& context,
                                        std::vector<DecodeCheck>& decodes) {
  if (!request.templateId.empty() && !request.compositionId.empty() && request.templateId != request.compositionId)
    return fail("templateId and compositionId disagree");
  const std::string& id = request.templateId.empty() ? request.compositionId : request.templateId;
  if (!isKnownTemplate(id)) return failf("unknown template {}", quote(id));

  int64_t width = request.width == 0 ? 1920 : request.width;
  int64_t height = request.height == 0 ? 1080 : request.height;
  auto sizeOk = [](int64_t v) { return v >= 16 && v <= 4096 && v % 2 == 0; };
  if (!sizeOk(width) || !sizeOk(height)) return fail("width and height must be even and within 16x16 to 4096x4096");
  int64_t fps = request.fps == 0 ? 30 : request.fps;
  if (fps < 1 || fps > 120) return fail("fps must be between 1 and 120");
  int64_t frames = request.durationInFrames == 0 ? fps * 6 : request.durationInFrames;
  if (frames < 1 || frames > fps * 3600) return fail("durationInFrames must be between one frame and one hour");
  if (!request.codec.empty() && request.codec != "h264") return fail("codec must be h264");
  std::string quality = request.quality.empty() ? "medium" : request.quality;
  if (quality != "high" && quality != "medium" && quality != "fast") return fail("quality must be high, medium, or fast");

  std::string name = request.outputName.empty() ? defaultOutputName(id, context.now) : request.outputName;
  if (!isSimpleMp4Name(name)) return fail("outputName must be a simple .mp4 filename");

  RenderPlan plan;
  plan.templateId = id;
  plan.width = static_cast<int>(width);
  plan.height = static_cast<int>(height);
  plan.fps = static_cast<int>(fps);
  plan.frames = static_cast<int>(frames);
  plan.seconds = static_cast<double>(frames) / static_cast<double>(fps);
  plan.quality = quality;
  plan.outputPath = TRY(outputPath(context.outputDir, name));
  for (const auto& [key, path] : request.assets) plan.assets[key] = TRY(checkAsset(id, key, path, decodes));
  plan.props = request.props.is_null() ? Json::object() : request.props;
  TRY_VOID(checkProps(id, plan));
  return plan;
}

}  // namespace

Validation startValidation(const RenderRequest& request, const ValidationContext& context) {
  std::vector<DecodeCheck> decodes;
  Validation validation;
  validation.plan_ = checkWithoutDecoding(request, context, decodes);
  if (!decodes.empty()) {
    auto decodeAll = [ffmpeg = context.ffmpegPath, decodes = std::move(decodes)]() -> Result<void> {
      for (const auto& d : decodes) TRY_VOID(checkDecodable(ffmpeg, d.key, d.resolved, d.named));
      return {};
    };
    validation.decodes_ = std::async(std::launch::async, std::move(decodeAll));
  }
  return validation;
}

Result<RenderPlan> Validation::finish() {
  // The decodes belong to assets checked before any failure the plan holds, so theirs
  // comes first.
  if (decodes_.valid()) TRY_VOID(decodes_.get());
  return std::move(plan_);
}

Result<RenderPlan> validateRequest(const RenderRequest& request, const ValidationContext& context) {
  return startValidation(request, context).finish();
}

}  // namespace kx::templates
