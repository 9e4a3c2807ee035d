/*
 * Decides which reference files an Omni request may carry and how they are labelled, using only
 * the references' fields and what stat reports, never a file's contents. The two checks return the
 * first problem found as a message naming the limit or the file.
 */
#include "services/genai/omni_references.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "core/media_kinds.h"
#include "core/sys_error.h"

namespace kx::genai {
// A kind other than "audio" or "image" is taken as video, so a new kind needs a branch here or it
// gets a video label.
std::string omniMimeType(std::string_view kind, std::string_view path) {
  media::Kind as = kind == "audio" ? media::Kind::Audio : kind == "image" ? media::Kind::Image : media::Kind::Video;
  return std::string(media::mimeTypeAs(as, path));
}

Result<void> checkImageCount(const std::vector<OmniReference>& references) {
  // Five images pass and a sixth fails; references of other kinds are not counted.
  auto images = std::ranges::count(references, std::string_view("image"), &OmniReference::kind);
  if (images > kOmniMaxImageReferences) {
    return failf("Omni accepts at most {} image references (got {})", kOmniMaxImageReferences, images);
  }
  return {};
}

Result<void> checkReferences(const std::vector<OmniReference>& references) {
  for (const auto& reference : references) {
    // Text references are skipped because they need no file path.
    if (reference.kind == "text") continue;
    const std::string& path = reference.filePath;
    if (path.empty()) return failf("{} reference has no file path", reference.kind);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes and a dangling one is
    // reported as not existing.
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return failf("{} reference does not exist: {}", reference.kind, path);
      return failf("cannot access {} reference {}: {}", reference.kind, path, fileError("stat", path, errno).message);
    }
    // A folder has a size of its own, so without this it would pass as a file and fail
    // only later, as an unexplained read error.
    if (!S_ISREG(st.st_mode)) return failf("{} reference is not a regular file: {}", reference.kind, path);
    if (st.st_size == 0) return failf("{} reference is empty: {}", reference.kind, path);
  }
  return {};
}

std::vector<OmniReference> avatarReferences(const Avatar& avatar, bool requested) {
  std::vector<OmniReference> references;
  if (!requested || !avatar.enabled) return references;
  if (!avatar.imagePath.empty()) references.push_back({.kind = "image", .filePath = avatar.imagePath});
  if (!avatar.voicePath.empty()) references.push_back({.kind = "audio", .filePath = avatar.voicePath});
  return references;
}

std::string megabytes(std::uint64_t bytes) {
  // The factor is 1/1048576, so 5,242,880 bytes give "5.0". The result has no unit; the caller's
  // message adds it.
  return fmt::format("{:.1f}", static_cast<double>(bytes) * 9.5367431640625e-7);
}

}  // namespace kx::genai
