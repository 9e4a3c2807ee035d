/*
 * Serves the page and its media on a loopback port to clients that hold the session secret. Each
 * request passes one handler that checks the Host header and the credentials, trades a start token
 * for a cookie, and answers media; the rest goes on to the page-file route. The same credential
 * check is handed to the connection guard, which closes connections that fail it. Starting binds
 * the port before the listening thread exists, and stopping ends the open connections before
 * joining that thread.
 */
#include "host/page_server.h"

#include "host/media_response.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <fmt/format.h>


namespace kx {
namespace {

// The page loads nothing remote and runs only its own bundled scripts.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Matches a whole name=value pair after splitting at semicolons. For name "sid" and value "ab" the
// pair "sid=ab" has the required 6 characters, while "sid=abc" and "xsid=ab" have 7 and fail.
// Checking the length first also keeps the index of '=' in range.
bool cookieHas(const std::string& header, const std::string& name, const std::string& value) {
  std::string_view rest = header;
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() == name.size() + 1 + value.size() && pair.starts_with(name) && pair[name.size()] == '=' &&
        pair.substr(name.size() + 1) == value) {
      return true;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// Compares without leaking where the first difference is.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// The slash matters: "/_media/x" matches and "/_mediafile" does not.
bool isMediaPath(std::string_view path) { return path == "/_media" || path.starts_with("/_media/"); }

// Gives 64 lowercase hex digits, which need no escaping in a cookie or a query. Two digits per
// byte keep the leading zero, so 7 becomes "07". Throws when the generator fails, so no weaker
// secret is ever used.
std::string randomSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness for the session secret");
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

PageServer::PageServer(PageServerOptions options)
    : options_(std::move(options)),
      server_(std::make_unique<GuardedHttpServer>(
          options_.limits, [this](const httplib::Request& request) { return authorised(request); })) {
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    // Two Host headers could name our address once and something else once.
    if (request.get_header_value_count("Host") > 1) {
      response.status = 400;
      response.set_content("repeated Host header", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!authorised(request)) {
      response.status = 403;
      response.set_content("forbidden", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The opening address carries the token once. The redirect drops it from the address, and the
    // following requests are recognised by the cookie.
    if (options_.devhostAccess && request.path == "/" && request.has_param("token")) {
      response.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kSessionCookie,
                                                    options_.secret));
      response.set_redirect("/");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (isMediaPath(request.path) && (request.method == "GET" || request.method == "HEAD")) {
      serveMedia(request, response);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

PageServer::~PageServer() { stop(); }

bool PageServer::authorised(const httplib::Request& request) const {
  if (request.get_header_value_count("Host") != 1) return false;
  if (request.get_header_value("Host") != fmt::format("127.0.0.1:{}", port_)) return false;
  if (cookieHas(request.get_header_value("Cookie"), kSessionCookie, options_.secret)) return true;
  if (!options_.devhostAccess) return false;
  if (sameSecret(request.get_header_value(kTokenHeader), options_.secret)) return true;
  // The query form counts on "/" alone, where the handler replaces it with the cookie; other paths
  // need the cookie or the token header.
  return request.path == "/" && sameSecret(request.get_param_value("token"), options_.secret);
}

void PageServer::servePageFile(const httplib::Request& request, httplib::Response& response) {
  auto file = options_.pageFiles(request.path);
  if (!file) {
    response.status = 404;
    response.set_content("404 page not found", "text/plain; charset=utf-8");
    return;
  }
  response.set_header("Content-Security-Policy", kContentSecurityPolicy);
  response.set_header("X-Content-Type-Options", "nosniff");
  // The browser may store the file but must ask again before using it.
  response.set_header("Cache-Control", "no-cache");
  response.set_content(file->bytes.data(), file->bytes.size(), file->contentType.c_str());
}

void PageServer::serveMedia(const httplib::Request& request, httplib::Response& response) {
  // httplib writes the answer from the request's ranges and hands handlers a const view of
  // a request it owns; the media answer settles those ranges against the file's size.
  answerMedia(media_, const_cast<httplib::Request&>(request), response);
}

Result<int> PageServer::start() {
  // Registered last: httplib tries routes in order and this one matches every path.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    servePageFile(request, response);
  });
  // Port 0 lets the system choose a free port; the caller learns it from the result.
  int port = options_.port == 0 ? server_->bind_to_any_port("127.0.0.1")
                                : (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
  if (port <= 0) return failf("page server: cannot listen on 127.0.0.1:{}", options_.port);
  server_->widenBacklog();
  // Set before the thread starts, because authorised compares Host with it and would otherwise
  // refuse the first requests.
  port_ = port;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return port_;
}

void PageServer::stop() {
  // False if the server never started or was already stopped, so the destructor can call this
  // again without effect.
  if (thread_.joinable()) {
    // The listening thread returns only after the connection threads have ended, so without this
    // an open stream could hold up the join.
    server_->closeConnections();
    server_->stop();
    thread_.join();
  }
}

std::string PageServer::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

}  // namespace kx
