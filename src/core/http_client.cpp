/*
 * Carries out an HTTP request by driving a libcurl easy handle inside a multi handle until it
 * finishes, is cancelled or stalls. stream() sets the options and turns the loop, from within
 * which curl calls back to gather header lines, pass on body pieces and read an upload from a
 * descriptor. The callbacks share one Transfer, which also keeps the first error they meet, since
 * curl would report only a general failure code. fetch() is stream() with a callback that collects
 * the body.
 */
#include "core/http_client.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "core/curl_library.h"
#include "core/sys_error.h"

namespace kx {

namespace {

constexpr long kChunkSize = 32L * 1024;

// HTTP/2 carries no reason phrase; callers still word their errors "HTTP 404: Not Found".
std::string standardStatusText(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Holds references and a raw handle, so it must not outlive the stream() call that made it; curl's
// callbacks get it back through their user pointer.
struct Transfer {
  Transfer(const CurlLibrary& library, CURL* e, const std::function<Result<void>(const HttpHead&)>& head,
           const std::function<Result<void>(std::string_view)>& chunk)
      : curl(library), easy(e), onHead(head), onChunk(chunk) {}

  const CurlLibrary& curl;
  CURL* easy;
  const std::function<Result<void>(const HttpHead&)>& onHead;
  const std::function<Result<void>(std::string_view)>& onChunk;
  std::string reason;  // of the latest status line; redirects pass through several
  HttpHead head;
  bool headSent = false;
  std::optional<Error> aborted;
  int bodyFd = -1;
  unsigned long long bodySize = 0;
  unsigned long long bodySent = 0;
  unsigned long long received = 0;

  // Runs at the first body piece, or from stream() after the transfer when there was none; by then
  // the gathered lines are the final answer's and not a redirect's.
  Result<void> sendHead() {
    headSent = true;
    curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    curl.easyGetinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    head.contentLength = length;
    char* redirect = nullptr;
    if (curl.easyGetinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) head.location = redirect;
    char* type = nullptr;
    if (curl.easyGetinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) head.contentType = type;
    head.statusText = reason.empty() ? standardStatusText(head.status) : reason;
    return onHead ? onHead(head) : Result<void>{};
  }
};

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n": the reason is what follows the second space.
    while (line.ends_with('\r') || line.ends_with('\n')) line.remove_suffix(1);
    // "HTTP/1.1 404 Not Found" has its spaces at 8 and 12, so the reason starts at 13. "HTTP/2
    // 404" has no second space and leaves the reason empty, which sendHead() fills from the table.
    auto code = line.find(' ');
    auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    transfer->reason = reason == std::string_view::npos ? "" : std::string(line.substr(reason + 1));
    transfer->head.headers.clear();  // a redirect's or "100 Continue"'s lines are not the answer's
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon divides, so "Host: a:80" keeps "a:80" as its value; the blank line that
    // ends a head has no colon and is skipped.
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    while (value.ends_with('\r') || value.ends_with('\n') || value.ends_with(' ')) value.remove_suffix(1);
    transfer->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->headSent) {
    if (auto ok = transfer->sendHead(); !ok) {
      // curl learns only that the write failed; stream() returns this error in place of curl's
      // code.
      transfer->aborted = ok.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  transfer->received += size * count;
  if (auto ok = transfer->onChunk(std::string_view(data, size * count)); !ok) {
    transfer->aborted = ok.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

size_t onBodyRead(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // Never more than the announced size, even if the file has grown: with 90 of 100 bytes sent, a
  // 512 KiB buffer still asks for 10. At 100 the answer is 0, which tells curl the upload is
  // complete.
  size_t want = static_cast<size_t>(std::min<unsigned long long>(size * count, transfer->bodySize - transfer->bodySent));
  if (want == 0) return 0;
  ssize_t n;
  do {
    n = ::read(transfer->bodyFd, buffer, want);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    transfer->aborted = Error{fmt::format("read the file: {}", errnoPhrase(errno))};
    return CURL_READFUNC_ABORT;
  }
  if (n == 0) {
    // Returning 0 here would pass for a normal end although bytes are still owed, hence the abort.
    transfer->aborted =
        Error{fmt::format("the file ended after {} of {} bytes", transfer->bodySent, transfer->bodySize)};
    return CURL_READFUNC_ABORT;
  }
  transfer->bodySent += static_cast<size_t>(n);
  return static_cast<size_t>(n);
}

struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* c) const { curl->easyCleanup(c); }
};
struct MultiDeleter {
  const CurlLibrary* curl;
  void operator()(CURLM* m) const { curl->multiCleanup(m); }
};
struct ListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* l) const { curl->slistFreeAll(l); }
};

}  // namespace

std::string headerValue(const HttpHeaders& headers, std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
    // tolower is undefined for negative values, which a plain char above 127 may be, hence
    // unsigned char.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
  };
  for (const auto& [n, value] : headers) {
    if (same(n, name)) return value;
  }
  return "";
}

HttpClient::HttpClient(std::string baseAddress, Options options)
    : base_(std::move(baseAddress)), options_(options) {}

std::string HttpClient::resolve(std::string_view target) const {
  if (target.starts_with("http://") || target.starts_with("https://")) return std::string(target);
  return base_ + std::string(target);
}

// The callbacks run on the calling thread, which stays here until the transfer ends. The easy
// handle is detached before either handle is destroyed, and the header list, which curl does not
// copy, lives until after that.
Result<HttpHead> HttpClient::stream(const HttpRequest& request,
                                    const std::function<Result<void>(const HttpHead&)>& onHead,
                                    const std::function<Result<void>(std::string_view)>& onChunk) const {
  const CurlLibrary& curl = *TRY(curlLibrary());
  std::unique_ptr<CURL, EasyDeleter> easy(curl.easyInit(), {&curl});
  std::unique_ptr<CURLM, MultiDeleter> multi(curl.multiInit(), {&curl});
  if (!easy || !multi) return fail("http client: out of memory");
  CURL* e = easy.get();
  std::string url = resolve(request.target);
  Transfer transfer(curl, e, onHead, onChunk);
  char errorText[CURL_ERROR_SIZE] = {};

  curl.easySetopt(e, CURLOPT_URL, url.c_str());
  curl.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easySetopt(e, CURLOPT_ERRORBUFFER, errorText);
  curl.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easySetopt(e, CURLOPT_BUFFERSIZE, kChunkSize);
  curl.easySetopt(e, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl.easySetopt(e, CURLOPT_HEADERDATA, &transfer);
  curl.easySetopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl.easySetopt(e, CURLOPT_WRITEDATA, &transfer);
  if (options_.followRedirects) {
    curl.easySetopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(e, CURLOPT_MAXREDIRS, 10L);
    // A secure address may only redirect to another secure one.
    curl.easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, url.starts_with("https://") ? "https" : "http,https");
  }
  if (request.timeout) curl.easySetopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  // A descriptor outranks `body`, whatever the method; UPLOAD by itself means PUT, so other method
  // names are set over it.
  if (request.bodyFd >= 0) {
    transfer.bodyFd = request.bodyFd;
    transfer.bodySize = request.bodySize;
    curl.easySetopt(e, CURLOPT_UPLOAD, 1L);
    curl.easySetopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    curl.easySetopt(e, CURLOPT_READFUNCTION, onBodyRead);
    curl.easySetopt(e, CURLOPT_READDATA, &transfer);
    // Larger pieces than the 64 KiB default: fewer turns of the loop for a large file.
    curl.easySetopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    if (request.method != "PUT") curl.easySetopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "HEAD") {
    curl.easySetopt(e, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || !request.body.empty()) {
    // The explicit size lets the body hold zero bytes. curl does not copy the data, so
    // request.body must stay unchanged until the transfer ends. A GET with a body also goes this
    // way, under its own name.
    curl.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easySetopt(e, CURLOPT_POSTFIELDS, request.body.data());
    if (request.method != "POST") curl.easySetopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // curl would otherwise hold large bodies back for a second waiting on "100 Continue".
  std::unique_ptr<curl_slist, ListDeleter> headers(curl.slistAppend(nullptr, "Expect:"), {&curl});
  // An empty POST would otherwise carry curl's form type, announcing a body it has not.
  if (request.method == "POST" && request.body.empty() && request.bodyFd < 0) {
    // A name with nothing after the colon removes curl's own header. release() empties the pointer
    // first, because append returns the same list and reset() would otherwise free it.
    headers.reset(curl.slistAppend(headers.release(), "Content-Type:"));
  }
  for (const auto& [name, value] : request.headers) {
    headers.reset(curl.slistAppend(headers.release(), fmt::format("{}: {}", name, value).c_str()));
  }
  curl.easySetopt(e, CURLOPT_HTTPHEADER, headers.get());

  curl.multiAddHandle(multi.get(), e);
  CURLcode code = CURLE_OK;
  bool cancelled = false;
  bool stalled = false;
  // curl's own low-speed check is not looked at while the loop below waits, so a stall is
  // judged here from the bytes that moved either way.
  auto lastMoved = std::chrono::steady_clock::now();
  unsigned long long moved = 0;
  // A quarter of the stall limit in milliseconds, held between 10 and 1000, so a stall is noticed
  // soon after it is due: 2 s gives 500, while 30 s would give 7500 and becomes 1000.
  int pollMs = request.stallTimeout ? static_cast<int>(std::clamp<long long>(request.stallTimeout->count() * 250, 10, 1000)) : 1000;
  {
    // Wakes the poll below at once; destroyed before the multi handle it points at.
    std::stop_callback wake(request.stop, [&curl, m = multi.get()] { curl.multiWakeup(m); });
    int running = 1;
    while (running > 0) {
      if (request.stop.stop_requested()) {
        cancelled = true;
        break;
      }
      if (curl.multiPerform(multi.get(), &running) != CURLM_OK) break;
      if (running > 0) curl.multiPoll(multi.get(), nullptr, 0, pollMs, nullptr);
      if (request.stallTimeout) {
        auto now = std::chrono::steady_clock::now();
        if (transfer.bodySent + transfer.received != moved) {
          moved = transfer.bodySent + transfer.received;
          lastMoved = now;
        } else if (now - lastMoved >= *request.stallTimeout) {
          stalled = true;
          break;
        }
      }
    }
    int left = 0;
    while (CURLMsg* msg = curl.multiInfoRead(multi.get(), &left)) {
      // The transfer's own result arrives only in this message, which does not survive the removal
      // of the handle below.
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    }
  }
  curl.multiRemoveHandle(multi.get(), e);

  // The order matters: a cancelled or stalled loop ends with no completion message and `code`
  // still CURLE_OK, so both are tested first, and a callback's error comes before the general code
  // it caused.
  if (cancelled) return fail(ErrorCode::cancelled, "request cancelled");
  if (stalled) return failf("stalled: nothing moved for {}s", request.stallTimeout->count());
  if (transfer.aborted) return std::unexpected(*transfer.aborted);
  // With no deadline set, a timeout is one of curl's own, such as for connecting, and keeps curl's
  // words.
  if (code == CURLE_OPERATION_TIMEDOUT && request.timeout) {
    return failf("request timed out after {}ms", request.timeout->count());
  }
  if (code != CURLE_OK) return fail(errorText[0] != '\0' ? errorText : curl.easyStrerror(code));
  // No body piece came, as with HEAD or a 204, so the head goes out now; an error from onHead
  // still fails the request.
  if (!transfer.headSent) TRY_VOID(transfer.sendHead());
  return transfer.head;
}

// Passes no onHead, which sendHead() checks for, because calling an empty std::function would
// throw.
Result<HttpResponse> HttpClient::fetch(const HttpRequest& request) const {
  HttpResponse response;
  auto head = TRY(stream(request, nullptr, [&](std::string_view chunk) -> Result<void> {
    // Tested before appending, so the body never passes the limit: with 100 allowed and 90 held, a
    // piece of 20 is refused, while one of 10 fits.
    if (response.body.size() + chunk.size() > options_.maxBody) {
      return failf("response body larger than {} bytes", options_.maxBody);
    }
    response.body.append(chunk);
    return {};
  }));
  response.head = std::move(head);
  return response;
}

}  // namespace kx
