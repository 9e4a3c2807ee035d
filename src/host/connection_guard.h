#pragma once
// cpp-httplib's server with the connection handling a loopback server open to every local
// process needs. httplib hands each accepted socket to a pool thread that then waits,
// byte by byte, for a request head with only a per-read timeout, so a few dozen clients
// dribbling their heads hold every thread and nothing else is answered. Here:
// - every connection runs on its own thread, so a slow or long-lived one (a media stream,
//   the devhost's event stream) holds only itself;
// - a request head must arrive whole within a total deadline, or the connection is closed;
// - a peer has a bounded number of connections waiting for a head: a new one closes that
//   peer's oldest waiting one, so newcomers always get in;
// - the answer to a request without our credentials closes its connection;
// - requests are never answered compressed (on loopback compressing costs far more time
//   than the bytes it saves).

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include <httplib.h>

namespace kx {

struct ConnectionLimits {
  // From accepting a connection (or from the first byte of a later request on it) to the
  // end of the request head.
  std::chrono::milliseconds headDeadline{3000};
  // How long an open connection may sit between requests.
  std::chrono::milliseconds idle{5000};
  size_t headBytes = size_t{16} * 1024;
  size_t waitingPerPeer = 32;
  size_t connections = 512;
};

class GuardedHttpServer final : public httplib::Server {
 public:
  // `trusted` tells whether a request carries our credentials.
  GuardedHttpServer(ConnectionLimits limits, std::function<bool(const httplib::Request&)> trusted);

  // After binding: httplib listens with a backlog of 5, so a burst of connections (a page
  // loading its files, or a flood) would leave the rest retrying their handshake for
  // seconds.
  void widenBacklog();

  // Refuses new connections and ends the open ones: their blocked reads and writes return
  // at once. For shutdown, before stop().
  void closeConnections();

 private:
  struct Connection {
    int fd;
    std::string peer;
    uint64_t serial;
    bool waiting = true;  // for a request head
  };

  bool process_and_close_socket(int sock) override;
  // Registers a new connection, making room as the limits say; nullptr when refused.
  Connection* admit(int sock);
  void setWaiting(Connection& connection, bool waiting);
  void forget(Connection* connection);
  void serve(Connection& connection);

  ConnectionLimits limits_;
  std::function<bool(const httplib::Request&)> trusted_;
  std::mutex mutex_;
  std::list<Connection> connections_;  // oldest first
  uint64_t nextSerial_ = 0;
  bool closing_ = false;
};

}  // namespace kx
