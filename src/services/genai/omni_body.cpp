/*
 * Builds the request body as one growing string: the constructor opens the JSON and writes the
 * first text part, add appends further parts, and finish closes the brackets and moves the string
 * out. The pieces are valid JSON only together and in that order, because each leaves brackets
 * open for the next. Files are checked, read and base64-encoded chunk by chunk inside add, so an
 * error there can leave a half-written part behind. The constructor's look at the files only sizes
 * the buffer; the checks that count are made on the opened file.
 */
#include "services/genai/omni_body.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "core/fd.h"
#include "core/log.h"
#include "core/sha256.h"
#include "core/sys.h"
#include "core/sys_error.h"
#include "core/text.h"
#include "services/genai/omni_references.h"

namespace kx::genai {
namespace {

// Read size: a multiple of 3, so each piece encodes without padding in the middle.
constexpr size_t kReadChunk = size_t{3} * 64 * 1024;

// Goes through a Json string so that the quotes and all escaping come from the serialiser; the
// result is a complete JSON literal, quotes included.
std::string jsonText(std::string_view text) {
  return dumpJson(Json(std::string(text)));
}

// Base64 turns each started group of 3 bytes into 4 characters: 3 bytes give 4 * (5 / 3) = 4, and
// 4 bytes give 4 * (6 / 3) = 8.
std::uint64_t encodedSize(std::uint64_t bytes) { return 4 * ((bytes + 2) / 3); }

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

Error tooLarge(const OmniReference& reference, std::uint64_t bytes) {
  return Error{fmt::format("{} reference {} is {} MB — exceeds the 20 MB inline limit; trim or compress before uploading",
                           reference.kind, baseName(reference.filePath), megabytes(bytes))};
}

}  // namespace

OmniBody::OmniBody(std::string_view conversationId, std::string_view text,
                   const std::vector<OmniReference>& references) {
  // An estimate, not a limit: twice the text leaves space for escapes, and the constants cover the
  // fixed JSON around it. If it falls short the string just reallocates.
  std::uint64_t room = 256 + text.size() * 2;
  for (const auto& reference : references) {
    struct stat st {};
    // Files that are missing, not regular or over the limit reserve nothing, since add will refuse
    // them; no error is raised here.
    if (!reference.filePath.empty() && ::stat(reference.filePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) <= kOmniInlineLimitBytes) {
      room += encodedSize(static_cast<std::uint64_t>(st.st_size)) + 64;
    }
    room += reference.text.size() * 2 + 16;
  }
  body_.reserve(room);
  body_ += R"({"instances":[{)";
  if (!conversationId.empty()) body_ += R"("conversationId":)" + jsonText(conversationId) + ",";
  // This part is always written, which is why every later part can begin with a comma.
  body_ += R"("contents":[{"role":"user","parts":[{"text":)" + jsonText(text) + "}";
}

Result<void> OmniBody::add(const OmniReference& reference) {
  if (reference.kind == "text") {
    if (!reference.text.empty()) body_ += R"(,{"text":)" + jsonText(reference.text) + "}";
    return {};
  }
  if (reference.kind == "image" || reference.kind == "audio" || reference.kind == "video") {
    if (reference.filePath.empty()) return {};
    return addFile(reference);
  }
  log::linef("[Omni] Skipping unknown reference kind: {}", quote(reference.kind));
  return {};
}

Result<void> OmniBody::addFile(const OmniReference& reference) {
  const std::string& path = reference.filePath;
  // Checked before the job started, so the file went away or became something else while
  // the request was built; opened without waiting, as a FIFO put there would never answer.
  auto opened = sys::open(path, {.flags = O_RDONLY | O_NONBLOCK});
  if (!opened) {
    if (errno == ENOENT) return failf("{} reference does not exist: {}", reference.kind, path);
    return failf("cannot read {} reference {}: {}", reference.kind, path, opened.error().message);
  }
  Fd fd = std::move(*opened);
  // Asks the open descriptor, not the path, so the type and size belong to the very file that is
  // read below, even if the path is replaced meanwhile.
  auto st = sys::status(fd, path);
  if (!st) return failf("cannot read {} reference {}: {}", reference.kind, path, st.error().message);
  if (!S_ISREG(st->st_mode)) return failf("{} reference is not a regular file: {}", reference.kind, path);
  auto size = static_cast<std::uint64_t>(st->st_size);
  if (size > kOmniInlineLimitBytes) return std::unexpected(tooLarge(reference, size));
  if (size > kOmniInlineWarnBytes) {
    log::linef("[Omni] Warning: {} reference {} is {} MB; the API may reject very large inline payloads",
               reference.kind, baseName(path), megabytes(size));
  }

  body_ += R"(,{"inlineData":{"mimeType":")" + omniMimeType(reference.kind, path) + R"(","data":")";
  // Left uninitialised; only the first `held` bytes are ever read from it.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  size_t held = 0;  // bytes in the buffer not yet encoded
  std::uint64_t total = 0;
  for (;;) {
    // Reads in behind the leftover bytes. At most 2 are left over, so the requested length is
    // never zero and a result of 0 really means the end of the file.
    ssize_t n = ::read(fd.get(), buffer.get() + held, kReadChunk - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failf("cannot read {} reference {}: {}", reference.kind, path, fileError("read", path, errno).message);
    if (n == 0) break;
    held += static_cast<size_t>(n);
    total += static_cast<std::uint64_t>(n);
    // The size was checked when the file was opened; one that grows past the limit while
    // it is read is refused all the same.
    if (total > kOmniInlineLimitBytes) return std::unexpected(tooLarge(reference, total));
    // Only whole groups of 3 are encoded, as padding is allowed at the end alone. With 10 bytes
    // held, 9 are encoded and the last one moves to the front for the next read.
    size_t whole = held - held % 3;
    body_ += base64Encode(std::string_view(buffer.get(), whole));
    std::copy(buffer.get() + whole, buffer.get() + held, buffer.get());
    held -= whole;
  }
  // The last 0 to 2 bytes, the only place where padding can arise.
  body_ += base64Encode(std::string_view(buffer.get(), held));
  body_ += R"("}})";
  return {};
}

std::string OmniBody::finish(bool avatar, const OrderedJson& parameters) && {
  // Ends the parts array while its content object is still open, so that the avatar mark lands
  // beside "parts". The next piece closes the content, the contents, the instance and the
  // instances in turn.
  body_ += "]";
  if (avatar) body_ += R"(,"avatar":true)";
  body_ += R"(}]}],"parameters":)" + dumpJson(parameters) + "}";
  return std::move(body_);
}

OrderedJson omniParameters(std::string_view aspectRatio, int durationSec, std::string_view negativePrompt) {
  OrderedJson parameters{{"aspectRatio", std::string(aspectRatio)},
                         {"durationSeconds", durationSec},
                         {"personGeneration", "allow_adult"}};
  if (!negativePrompt.empty()) parameters["negativePrompt"] = std::string(negativePrompt);
  return parameters;
}

}  // namespace kx::genai
