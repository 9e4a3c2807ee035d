#include "host/media_response.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace kx {
namespace {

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

// A range that starts past the end cannot be served; answering it plainly keeps a player
// that probes past the end from hanging on a dropped connection.
bool rangeSatisfiable(const httplib::Request& request, size_t size) {
  for (auto [first, last] : request.ranges) {
    if (first >= 0 && static_cast<size_t>(first) >= size) return false;
    if (first < 0 && last == 0) return false;
  }
  return true;
}

struct OpenFile {
  int fd = -1;
  std::function<void()> release;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
    if (release) release();
  }
};

}  // namespace

void answerMedia(MediaRoute* route, const httplib::Request& request, httplib::Response& response) {
  if (!route) return plain(response, 404, "not found");
  std::string requested = request.has_param("path") ? request.get_param_value("path") : "";
  auto media = route->openMedia(requested);
  if (!media) return plain(response, media.error().status, media.error().text);

  auto file = std::make_shared<OpenFile>();
  file->release = std::move(media->release);
  file->fd = ::open(media->path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (file->fd < 0 || ::fstat(file->fd, &st) != 0) return plain(response, 404, "not found");
  if (S_ISDIR(st.st_mode)) return plain(response, 400, "is a directory");

  std::string tag = entityTag(st);
  if (!media->contentType.empty()) response.set_header("Content-Type", media->contentType);
  response.set_header("Accept-Ranges", "bytes");
  response.set_header("Cache-Control", "no-store");
  response.set_header("Last-Modified", httpDate(st.st_mtim.tv_sec));
  response.set_header("ETag", tag);
  if (notModified(request, tag, st.st_mtim.tv_sec)) {
    response.status = 304;
    return;
  }
  if (!rangeSatisfiable(request, static_cast<size_t>(st.st_size))) {
    response.status = 416;
    response.set_header("Content-Range", fmt::format("bytes */{}", st.st_size));
    return;
  }
  std::string type = media->contentType.empty() ? "application/octet-stream" : media->contentType;
  response.set_content_provider(
      static_cast<size_t>(st.st_size), type,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[256 * 1024];
        while (length > 0) {
          ssize_t n = ::pread(file->fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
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
