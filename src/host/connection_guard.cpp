/*
 * Runs each accepted connection on its own thread and decides which connections may stay. The
 * thread admits its socket into a shared list, then alternates between waiting for a whole request
 * head and letting httplib answer it, until a limit, an error or a refused credential ends the
 * loop. The list and its waiting flags are guarded by one mutex, since other threads read them to
 * pick a connection to evict or to end them at shutdown. Those threads only shut a socket down;
 * the owning thread alone closes it, after taking it off the list.
 */
#include "host/connection_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;

// One thread per connection, joined at shutdown; threads that ended are joined as new
// connections come, so they never pile up.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    // Held until the new thread is in running_. A task that ends at once then blocks on the mutex
    // before looking itself up, and cannot miss its own entry.
    std::lock_guard lock(mutex_);
    joinFinished();
    std::thread thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard finishing(mutex_);
      auto self = running_.find(std::this_thread::get_id());
      // A thread cannot join itself, so it hands its handle over for the next enqueue or the
      // shutdown to join.
      finished_.push_back(std::move(self->second));
      running_.erase(self);
      changed_.notify_all();
    });
    auto id = thread.get_id();
    running_.emplace(id, std::move(thread));
  }

  // Waits without a bound for the running tasks, so connections have to be ended first or an open
  // one delays this until its own timeouts.
  void shutdown() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_.empty(); });
    joinFinished();
  }

 private:
  // Each one has left its function and only returns.
  void joinFinished() {
    for (auto& thread : finished_) thread.join();
    finished_.clear();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::thread::id, std::thread> running_;
  std::vector<std::thread> finished_;
};

// True means the next call on the socket will not block, which includes a hang-up or an error as
// well as data. The end is fixed up front, so signals that interrupt the poll do not extend the
// wait.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  auto end = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // Clamped at zero because poll takes a negative timeout as "wait forever".
    int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Drops what is below a millisecond: 5 s and 250900 us give 5250 ms.
std::chrono::milliseconds fromTimeval(time_t sec, time_t usec) {
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

// Leaves both outputs untouched when the socket call fails, for instance because the peer has
// already gone. An address family other than IPv4 or IPv6 gives an empty ip and keeps the port.
void addressOf(int fd, bool remote, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int got = remote ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                   : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

// A connection's socket for httplib's request processing, reading first the bytes that
// were read ahead while waiting for the head.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string& buffer, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout)
      : fd_(fd), buffer_(buffer), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  // Whatever was read ahead and not consumed (a pipelined request) stays for the next round.
  ~ConnectionStream() override { buffer_.erase(0, offset_); }

  bool is_readable() const override { return offset_ < buffer_.size() || waitFor(fd_, POLLIN, readTimeout_); }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, writeTimeout_); }

  // Returns -1 on a timeout or error and 0 once the peer has closed. Buffered bytes are used up
  // before the socket is touched, so a call may return less than asked: with 100 bytes left, a
  // read of 4096 returns 100.
  ssize_t read(char* ptr, size_t size) override {
    if (offset_ == buffer_.size()) {
      buffer_.clear();
      offset_ = 0;
      if (!waitFor(fd_, POLLIN, readTimeout_)) return -1;
      // Large reads (a body) go straight through; small ones (lines) read ahead.
      if (size >= kReadAhead) return receive(ptr, size);
      buffer_.resize(kReadAhead);
      ssize_t n = receive(buffer_.data(), kReadAhead);
      // Shrinks to what arrived, so that later reads never see the filler bytes of the resize.
      buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
      if (n <= 0) return n;
    }
    size_t n = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the process by default. The send may be partial, and the count tells the caller
    // how much went out.
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
  int socket() const override { return fd_; }

 private:
  static constexpr size_t kReadAhead = size_t{16} * 1024;

  ssize_t receive(char* ptr, size_t size) {
    ssize_t n;
    do n = ::recv(fd_, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }

  int fd_;
  std::string& buffer_;
  size_t offset_ = 0;
  std::chrono::milliseconds readTimeout_;
  std::chrono::milliseconds writeTimeout_;
};

// Reads until `buffer` holds a whole request head, false when the peer closed, the head
// grew too large or time ran out. Nothing may arrive after `deadline`; once the first byte
// is in, the rest must follow within the head deadline.
bool readHead(int fd, std::string& buffer, Clock::time_point deadline, const ConnectionLimits& limits) {
  bool begun = !buffer.empty();
  for (;;) {
    // Searches the whole buffer, so an end mark split between two chunks is found. It comes before
    // the size check: a head completed by the chunk that crosses the limit is still accepted, and
    // the buffer can exceed headBytes by up to one chunk.
    if (buffer.find("\r\n\r\n") != std::string::npos) return true;
    if (buffer.size() > limits.headBytes) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !waitFor(fd, POLLIN, left)) return false;
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    if (!begun) {
      begun = true;
      // Only ever shortens the wait. With 5000 ms idle and 3000 ms for the head, a first byte at
      // 1000 ms moves the end to 4000, while one at 4000 ms leaves it at 5000.
      deadline = std::min(deadline, Clock::now() + limits.headDeadline);
    }
  }
}

std::string peerOf(int fd) {
  std::string ip;
  int port = 0;
  addressOf(fd, true, ip, port);
  return ip;
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits, std::function<bool(const httplib::Request&)> trusted)
    : limits_(limits), trusted_(std::move(trusted)) {
  new_task_queue = [] { return new ThreadPerConnection; };
}

// Needs a bound socket. Calling listen again on a listening socket just replaces its backlog.
void GuardedHttpServer::widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

// Sets the flag and walks the list under the lock admit takes, so a connection is either listed
// and shut down here or refused there. The flag is not reset: the server takes no connections
// afterwards.
void GuardedHttpServer::closeConnections() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (auto& connection : connections_) ::shutdown(connection.fd, SHUT_RDWR);
}

// The peer is an address without its port, so all connections from one address share the
// waitingPerPeer bound. The returned pointer stays valid while others come and go, because list
// nodes do not move.
GuardedHttpServer::Connection* GuardedHttpServer::admit(int sock) {
  std::string peer = peerOf(sock);
  std::lock_guard lock(mutex_);
  if (closing_) return nullptr;
  // Shutting a socket down (never closing it here) wakes its thread, which closes it.
  auto evictOldestWaiting = [&](auto&& matches) {
    auto oldest = std::find_if(connections_.begin(), connections_.end(),
                               [&](const Connection& c) { return c.waiting && matches(c); });
    if (oldest == connections_.end()) return false;
    // The evicted entry stays listed until its thread wakes and forgets it. Clearing the flag
    // keeps the next newcomer from choosing it again and so freeing nothing.
    oldest->waiting = false;
    ::shutdown(oldest->fd, SHUT_RDWR);
    return true;
  };
  size_t waitingFromPeer = std::count_if(connections_.begin(), connections_.end(),
                                         [&](const Connection& c) { return c.waiting && c.peer == peer; });
  if (waitingFromPeer >= limits_.waitingPerPeer) {
    evictOldestWaiting([&](const Connection& c) { return c.peer == peer; });
  }
  // At the total limit a waiting connection of whichever peer makes room. If all are being
  // answered, the newcomer is refused, as answers in progress are not cut off for it.
  if (connections_.size() >= limits_.connections && !evictOldestWaiting([](const Connection&) { return true; })) {
    return nullptr;
  }
  connections_.push_back(Connection{sock, std::move(peer), nextSerial_++});
  return &connections_.back();
}

void GuardedHttpServer::setWaiting(Connection& connection, bool waiting) {
  std::lock_guard lock(mutex_);
  connection.waiting = waiting;
}

void GuardedHttpServer::forget(Connection* connection) {
  std::lock_guard lock(mutex_);
  connections_.remove_if([&](const Connection& c) { return &c == connection; });
}

bool GuardedHttpServer::process_and_close_socket(int sock) {
  Connection* connection = admit(sock);
  if (connection) {
    serve(*connection);
    // Must come before the close: the system may reuse the descriptor number at once, and an
    // eviction or shutdown going by a stale entry would hit somebody else's socket.
    forget(connection);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void GuardedHttpServer::serve(Connection& connection) {
  // Outlives the single request, since bytes read past its end belong to the next one.
  std::string buffer;
  auto readTimeout = fromTimeval(read_timeout_sec_, read_timeout_usec_);
  auto writeTimeout = fromTimeval(write_timeout_sec_, write_timeout_usec_);
  auto deadline = Clock::now() + limits_.headDeadline;
  for (size_t count = 1;; ++count) {
    if (!readHead(connection.fd, buffer, deadline, limits_)) return;
    setWaiting(connection, false);
    bool keep = true;
    bool closed = false;
    bool answered;
    {
      // Scoped so that its destructor removes the consumed bytes before readHead looks at the
      // buffer again; otherwise the old head would be taken for a new request.
      ConnectionStream stream(connection.fd, buffer, readTimeout, writeTimeout);
      // The callback runs once the headers are parsed and before routing. With a maximum of 5, the
      // fifth request is answered as the last one and the loop ends.
      answered = process_request(stream, count >= keep_alive_max_count_, closed, [&](httplib::Request& request) {
        request.headers.erase("Accept-Encoding");
        if (!trusted_(request)) {
          keep = false;
          // Headers are a multimap, so the client's own value has to go first or it could be the
          // one httplib reads when deciding on the answer's Connection header.
          request.headers.erase("Connection");
          request.headers.emplace("Connection", "close");
        }
      });
    }
    if (!answered || closed || !keep || count >= keep_alive_max_count_) return;
    setWaiting(connection, true);
    deadline = Clock::now() + limits_.idle;
  }
}

}  // namespace kx
