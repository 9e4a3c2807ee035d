#include "host/media_response.h"

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace kx {
namespace {

constexpr size_t kMaxRanges = 16;

void plain(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text + "\n", "text/plain; charset=utf-8");
}

std::string httpDate(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buf;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
  std::tm utc{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  if (!end || *end != '\0') return std::nullopt;
  return timegm(&utc);
}

// A validator from size and modification time: it changes whenever the file is rewritten.
std::string entityTag(const struct stat& st) {
  return fmt::format("\"{:x}-{:x}-{:x}\"", st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool notModified(const httplib::Request& request, const std::string& tag, std::time_t modified) {
  if (request.has_header("If-None-Match")) {
    std::string wanted = request.get_header_value("If-None-Match");
    return wanted == "*" || wanted.find(tag) != std::string::npos;
  }
  if (request.has_header("If-Modified-Since")) {
    auto since = parseHttpDate(request.get_header_value("If-Modified-Since"));
    return since && modified <= *since;
  }
  return false;
}

enum class Ranges { Whole, Parts, Unsatisfiable };

// Settles the requested ranges against a file of `size` (> 0) bytes, in place: a last
// byte past the end is clamped to it and ranges that start past the end are dropped.
// None left is unsatisfiable. More than a few ranges, or ranges that overlap, are ignored
// and the whole file is answered, as the HTTP semantics allow: that bounds the answer by
// the file's size, where honouring them would let a short request ask for the same bytes
// any number of times. (416 would claim that no range overlaps the file, which is untrue.)
Ranges settleRanges(httplib::Ranges& ranges, size_t size) {
  if (ranges.empty()) return Ranges::Whole;
  if (ranges.size() > kMaxRanges) {
    ranges.clear();
    return Ranges::Whole;
  }
  auto last = static_cast<ssize_t>(size) - 1;
  httplib::Ranges settled;
  for (auto [first, end] : ranges) {
    if (first < 0) {  // the last `end` bytes
      if (end <= 0) continue;
      settled.emplace_back(std::max<ssize_t>(0, last + 1 - end), last);
    } else if (first <= last) {
      settled.emplace_back(first, end < 0 ? last : std::min(end, last));
    }
  }
  if (settled.empty()) return Ranges::Unsatisfiable;
  auto sorted = settled;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first <= sorted[i - 1].second) {
      ranges.clear();
      return Ranges::Whole;
    }
  }
  ranges = std::move(settled);
  return Ranges::Parts;
}

}  // namespace

void answerMedia(MediaRoute* route, httplib::Request& request, httplib::Response& response) {
  response.set_header("X-Content-Type-Options", "nosniff");
  if (!route) return plain(response, 404, "not found");
  std::string requested = request.has_param("path") ? request.get_param_value("path") : "";
  auto media = route->openMedia(requested);
  if (!media) return plain(response, media.error().status, media.error().text);
  auto file = std::make_shared<MediaFile>(std::move(*media));
  struct stat st{};
  if (::fstat(file->fd(), &st) != 0) return plain(response, 404, "not found");

  std::string tag = entityTag(st);
  // The type goes only with the body (httplib sets it from there; a second header would
  // survive beside the multipart type of a many-range answer).
  std::string type = file->contentType().empty() ? "application/octet-stream" : file->contentType();
  response.set_header("Accept-Ranges", "bytes");
  response.set_header("Cache-Control", "no-store");
  response.set_header("Last-Modified", httpDate(st.st_mtim.tv_sec));
  response.set_header("ETag", tag);
  if (notModified(request, tag, st.st_mtim.tv_sec)) {
    response.status = 304;
    return;
  }
  auto size = static_cast<size_t>(st.st_size);
  // httplib takes a provider of no length for one that streams until it says it is done,
  // so an empty file gets an empty body instead (and its ranges are ignored).
  if (size == 0) {
    request.ranges.clear();
    response.set_content("", type);
    return;
  }
  if (settleRanges(request.ranges, size) == Ranges::Unsatisfiable) {
    response.status = 416;
    response.set_header("Content-Range", fmt::format("bytes */{}", size));
    return;
  }
  response.set_content_provider(
      size, type,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[256 * 1024];
        while (length > 0) {
          ssize_t n = ::pread(file->fd(), buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
          if (n <= 0) return false;  // the file shrank under us: end the answer short
          if (!sink.write(buffer, static_cast<size_t>(n))) return false;
          offset += static_cast<size_t>(n);
          length -= static_cast<size_t>(n);
        }
        return true;
      },
      [file](bool) {});
}

}  // namespace kx
