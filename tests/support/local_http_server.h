#pragma once
// An in-process HTTP server on 127.0.0.1 for tests that need a web peer (the FFmpeg
// download location, say). Routes are added on `server` before start().

#include <httplib.h>

#include <string>
#include <thread>

namespace kx::test {

class LocalHttpServer {
 public:
  LocalHttpServer() = default;
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Binds an ephemeral port and serves on a thread of its own until destruction.
  void start();
  // "http://127.0.0.1:PORT/"
  [[nodiscard]] std::string base() const;

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kx::test
