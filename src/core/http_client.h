#pragma once
// HTTP(S) requests through libcurl: TLS verification always on, a deadline and a cancel
// token per request, bodies streamed to the caller or collected. The base address is a
// constructor setting so tests can aim a client at an in-process server.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kx {

struct HttpRequest {
  std::string method = "GET";
  // Appended to the client's base address; a full "http(s)://" address is used as is.
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Instead of `body`: `bodySize` bytes read from this descriptor as they are sent, so a
  // large file goes out without being held in memory. A file that ends sooner fails the
  // request ("the file ended after N of M bytes").
  int bodyFd = -1;
  unsigned long long bodySize = 0;
  // The whole request, connection included, must end within this time.
  std::optional<std::chrono::milliseconds> timeout;
  // Ends the request when not one byte moved either way for this long (a stalled peer),
  // for transfers too long for an overall limit: "stalled: nothing moved for 30s".
  std::optional<std::chrono::seconds> stallTimeout;
  std::stop_token stop;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A header's value by name, without regard to case; "" when absent.
std::string headerValue(const HttpHeaders& headers, std::string_view name);

struct HttpHead {
  long status = 0;
  std::string statusText;     // "Not Found"; filled in for protocols that send none
  long long contentLength = -1;  // negative when the server announced no size
  std::string location;  // where a redirect points, when the client does not follow it
  std::string contentType;  // "" when the server named none
  HttpHeaders headers;      // the final response's, in order (a protocol's own session address)
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

class HttpClient {
 public:
  struct Options {
    bool followRedirects = true;
    // Collected bodies larger than this fail the request rather than exhaust memory.
    size_t maxBody = 256u << 20;
  };

  explicit HttpClient(std::string baseAddress) : HttpClient(std::move(baseAddress), Options{}) {}
  HttpClient(std::string baseAddress, Options options);

  [[nodiscard]] const std::string& baseAddress() const { return base_; }
  [[nodiscard]] std::string resolve(std::string_view target) const;

  // Streams the body. `onHead` runs once, before the first chunk (or at the end when the
  // body is empty), with the final response's head; `onChunk` gets each piece of at
  // most 32 KiB. An error from either aborts the transfer and is returned unchanged.
  // Errors: transport failures as curl words them, "request cancelled" and
  // "request timed out after <ms>ms".
  Result<HttpHead> stream(const HttpRequest& request,
                          const std::function<Result<void>(const HttpHead&)>& onHead,
                          const std::function<Result<void>(std::string_view chunk)>& onChunk) const;

  // Collects the body, whatever the status.
  Result<HttpResponse> fetch(const HttpRequest& request) const;

 private:
  std::string base_;
  Options options_;
};

}  // namespace kx
