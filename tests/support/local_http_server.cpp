/*
 * Binds first and listens second, so the port is known before the serving thread exists, and
 * start() returns once the server reports that it is running.
 */
#include "support/local_http_server.h"

#include <chrono>
#include <stdexcept>

namespace kx::test {

LocalHttpServer::~LocalHttpServer() {
  // Makes listen_after_bind() return, without which the join would not end.
  server.stop();
  if (thread_.joinable()) thread_.join();
}

void LocalHttpServer::start() {
  port_ = server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LocalHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace kx::test
