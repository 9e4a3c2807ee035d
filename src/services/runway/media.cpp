/*
 * Turns a local file into an address that a request body can carry. `prepare` takes a lease on the
 * path, opens the file once and measures it through that descriptor. A file within the kind's
 * limit is read and encoded in place; otherwise `upload` asks the API for an upload slot and
 * streams the same descriptor to the address it returns. Both kinds share this path and differ
 * only in their `Kind` record and in a few branches on its `video` flag.
 */
#include "services/runway/media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/fd.h"
#include "core/json_read.h"
#include "core/key_redaction.h"
#include "core/log.h"
#include "core/sha256.h"
#include "core/sys.h"
#include "core/sys_error.h"
#include "services/runway/requests.h"

namespace kx::runway {

namespace {

struct Kind {
  // Counts characters of base64 text, not file bytes; `prepare` converts it before comparing it
  // with a file's size.
  size_t inlineLimit;
  const char* readFailed;  // "failed to read image"
  bool video;
};
constexpr Kind kImage{kImageInlineLimit, "failed to read image", false};
constexpr Kind kVideo{kVideoInlineLimit, "failed to read video", true};

// Asked again before an upload: the file may have grown since it was opened.
Result<unsigned long long> sizeOf(const Fd& fd, const std::string& path) {
  return static_cast<unsigned long long>(TRY(sys::status(fd, path)).st_size);
}

// Up to `limit` bytes; one more means the file is longer than that.
Result<std::string> readUpTo(const Fd& fd, const std::string& path, size_t limit) {
  std::string bytes(limit + 1, '\0');
  size_t have = 0;
  // A single read may return fewer bytes than asked, so it repeats until the buffer is full or the
  // file ends. A read interrupted by a signal is simply tried again.
  while (have < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError("read", path, errno));
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

struct Upload {
  std::string id;
  std::string uploadUrl;
  std::string runwayUri;
};

// uploadImage / uploadVideo: the upload created, then the file streamed to its address.
Result<Upload> upload(RunwayApi& api, const std::string& key, const Kind& kind, const Fd& fd, const std::string& path,
                      const std::string& mimeType) {
  OrderedJson creation;
  if (kind.video) {
    std::string name = std::filesystem::path(path).filename().string();
    creation["type"] = "ephemeral";
    // `filename()` is empty for a path that ends in a slash, hence the fallback name.
    creation["filename"] = name.empty() ? "input.mp4" : name;
  } else {
    // An image goes under a fixed name whatever its format; `type` carries the real media type.
    // For a video the media type travels only with the PUT below.
    creation["filename"] = "input.png";
    creation["type"] = mimeType;
  }
  std::string body = TRY_WITH(marshal(creation), "upload creation failed");
  auto answer = api.send("POST", "/uploads", key, body, nullptr);
  if (!answer) return std::unexpected(answer.error().wrap("upload creation failed"));
  // An answer can arrive and still carry an error in `broken`, so this is checked before its
  // status and body are used.
  if (answer->broken) return std::unexpected(answer->broken->wrap("upload creation failed"));
  if (answer->status != 200 && answer->status != 201) {
    return failf("upload creation failed ({}): {}", answer->status, keys::redact(answer->body));
  }
  auto read = [&]() -> Result<Upload> {
    Json parsed = TRY(parseAnswer(answer->body));
    Upload u;
    u.id = TRY(textOf(parsed, "id"));
    u.uploadUrl = TRY(textOf(parsed, "uploadUrl"));
    u.runwayUri = TRY(textOf(parsed, "runwayUri"));
    // Only the check counts: the value is dropped, but one that `objectOf` refuses fails the
    // upload.
    TRY_VOID(objectOf(parsed, "fields"));
    // `id` and `uploadUrl` must hold text. `runwayUri` may be empty, since `prepare` can build an
    // address from the id.
    if (u.id.empty()) return fail("member \"id\" is missing");
    if (u.uploadUrl.empty()) return fail("member \"uploadUrl\" is missing");
    return u;
  };
  Upload created = TRY_WITH(read(), "failed to parse upload response");

  // The inline attempt may have moved the offset: an image that grew past its limit has had
  // 3,932,161 bytes read. Without the rewind the upload would start after them.
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::unexpected(fileError("seek", path, errno).wrap("upload failed"));
  unsigned long long size = TRY_WITH(sizeOf(fd, path), "upload failed");
  long status = TRY_WITH(api.put(created.uploadUrl, fd.get(), size, mimeType), "upload failed");
  if (status != 200 && status != 204) return failf("upload failed with status {}", status);
  log::linef("[Runway] {} uploaded: {}", kind.video ? "Video" : "Image", created.id);
  return created;
}

Result<std::string> prepare(RunwayApi& api, const std::string& key, const std::string& path, const Kind& kind) {
  // Held until this function returns, so it covers the upload as well as the read.
  fileaccess::Lease lease(TRY(api.acquire({path})));
  // Links followed: a picked file may be one.
  Fd fd = TRY_WITH(sys::open(path, {.regularFileOnly = true}), kind.readFailed);
  std::string mimeType = kind.video ? videoMimeType(path) : imageMimeType(path);
  // The most bytes whose base64 text still goes inline.
  const size_t inlineBytes = kind.inlineLimit / 4 * 3;
  unsigned long long size = TRY_WITH(sizeOf(fd, path), kind.readFailed);
  // For images 5,242,880 / 4 * 3 gives 3,932,160 bytes, whose base64 text is exactly 5,242,880
  // characters; one byte more goes to an upload. For videos the bound is 9,437,184 bytes.
  if (size <= inlineBytes) {
    std::string bytes = TRY_WITH(readUpTo(fd, path, inlineBytes), kind.readFailed);
    if (bytes.size() <= inlineBytes) return "data:" + mimeType + ";base64," + base64Encode(bytes);
    // It grew since it was measured: upload it as it is now.
  }
  Upload done = TRY(upload(api, key, kind, fd, path, mimeType));
  // Only a video uses the address the API names; an image's is built from the upload id.
  if (kind.video && !done.runwayUri.empty()) return done.runwayUri;
  return "runway://" + done.id;
}

}  // namespace

Result<std::string> prepareImage(RunwayApi& api, const std::string& key, const std::string& path) {
  return prepare(api, key, path, kImage);
}

Result<std::string> prepareVideo(RunwayApi& api, const std::string& key, const std::string& path) {
  return prepare(api, key, path, kVideo);
}

}  // namespace kx::runway
