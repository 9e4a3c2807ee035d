#pragma once
// The loopback HTTP server that serves the page and the "/_media" route. Any local
// process can reach the port, so every request must carry the per-run secret (a cookie
// the host sets before the first load, or for the devhost a header) and name exactly
// our address in Host, which defeats DNS rebinding.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/media_route.h"
#include "host/assets.h"
#include "host/connection_guard.h"

#include "core/result.h"

namespace kx {

inline constexpr const char* kSessionCookie = "kadrilux_session";
inline constexpr const char* kTokenHeader = "X-Kadrilux-Token";

struct PageServerOptions {
  std::string secret;
  int port = 0;                // 0: an ephemeral port
  bool devhostAccess = false;  // the token header and "/?token=" are accepted too
  // Where page files come from; the embedded tree unless a test serves its own page.
  std::function<std::optional<assets::Asset>(std::string_view urlPath)> pageFiles = assets::pageFile;
  ConnectionLimits limits;
};

class PageServer {
 public:
  explicit PageServer(PageServerOptions options);
  ~PageServer();

  // The video service answers which files the media route may serve; until one is
  // attached the route answers 404.
  void setMediaRoute(MediaRoute* route) { media_ = route; }

  // Further routes (the devhost's bridge); register before start().
  httplib::Server& http() { return *server_; }

  Result<int> start();
  void stop();

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string origin() const;

 private:
  bool authorised(const httplib::Request& request) const;
  void serveMedia(const httplib::Request& request, httplib::Response& response);
  void servePageFile(const httplib::Request& request, httplib::Response& response);

  PageServerOptions options_;
  std::unique_ptr<GuardedHttpServer> server_;
  MediaRoute* media_ = nullptr;
  int port_ = 0;
  std::thread thread_;
};

// True when the path goes to the media route: exactly "/_media" or below "/_media/".
bool isMediaPath(std::string_view path);

// A fresh random secret, 32 bytes as hex.
std::string randomSecret();

}  // namespace kx
