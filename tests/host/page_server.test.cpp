#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "host/page_server.h"

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;

// A plain socket to the server, for what httplib's client will not send or wait for.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything that arrives until the server closes, or until `timeout` has passed
  // (`closed` tells which).
  std::string readUntilClosed(std::chrono::milliseconds timeout, bool& closed) {
    std::string received;
    auto end = Clock::now() + timeout;
    closed = false;
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0))) <= 0) break;
      char buffer[4096];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed = true;
        break;
      }
      received.append(buffer, static_cast<size_t>(n));
    }
    return received;
  }
  // True once the server has closed its side (an end of stream or a reset), without waiting.
  bool closedByServer() {
    char byte;
    ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class PageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = server.start();
    ASSERT_TRUE(port);
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
    host = fmt::format("127.0.0.1:{}", *port);
  }

  httplib::Result get(const std::string& path, bool withCookie = true, std::string hostHeader = "") {
    httplib::Headers headers{{"Host", hostHeader.empty() ? host : hostHeader}};
    if (withCookie) headers.emplace("Cookie", std::string("other=1; ") + kSessionCookie + "=" + secret);
    return client->Get(path, headers);
  }

  std::string secret = randomSecret();
  PageServer server{PageServerOptions{.secret = secret}};
  std::unique_ptr<httplib::Client> client;
  std::string host;
};

TEST_F(PageServerTest, ServesIndexWithStrictPolicy) {
  auto res = get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("<div id=\"root\">"), std::string::npos);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  auto icon = get("/favicon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->body.substr(1, 3), "PNG");
}

TEST_F(PageServerTest, RoutesTable) {
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  for (const auto& c : std::vector<Case>{
           {"/_media", 404, "not found\n"},           // the media route, not a page file
           {"/_media/?path=/etc/passwd", 404, "not found\n"},
           {"/_mediax", 404, "404 page not found"},  // a page file that does not exist
           {"/nope.js", 404, "404 page not found"},
           {"/../../etc/passwd", 404, "404 page not found"},
           {"/assets/..%2f..%2fetc%2fpasswd", 404, "404 page not found"},
           {"/%2e%2e/index.html", 404, "404 page not found"},
           {"/assets/", 404, "404 page not found"},
       }) {
    auto res = get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;
  }
}

TEST_F(PageServerTest, RequestsWithoutSecretOrWithForeignHostAreForbidden) {
  EXPECT_EQ(get("/", false)->status, 403);
  EXPECT_EQ(get("/_media?path=/x", false)->status, 403);
  EXPECT_EQ(get("/", true, "localhost:1")->status, 403);
  EXPECT_EQ(get("/", true, "evil.example:80")->status, 403);
  httplib::Headers wrong{{"Host", host}, {"Cookie", std::string(kSessionCookie) + "=" + secret + "0"}};
  EXPECT_EQ(client->Get("/", wrong)->status, 403);
  // The app accepts no token header; only the devhost does.
  httplib::Headers token{{"Host", host}, {kTokenHeader, secret}};
  EXPECT_EQ(client->Get("/", token)->status, 403);
}

// Loopback answers go uncompressed whatever the client accepts: compressing the page script
// costs far more time than sending its bytes.
TEST_F(PageServerTest, AnswersAreNeverCompressed) {
  httplib::Headers headers{{"Host", host},
                           {"Cookie", std::string(kSessionCookie) + "=" + secret},
                           {"Accept-Encoding", "br, gzip"}};
  client->set_decompress(false);
  auto res = client->Get("/", headers);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
  EXPECT_NE(res->body.find("<div id=\"root\">"), std::string::npos);
}

// Two Host headers could pass the check with one and name another origin with the other.
TEST_F(PageServerTest, RepeatedHostHeaderIsRefused) {
  std::string cookie = std::string("Cookie: ") + kSessionCookie + "=" + secret + "\r\n";
  for (const auto& hosts : {"Host: " + host + "\r\nHost: evil.example\r\n",
                            "Host: evil.example\r\nHost: " + host + "\r\n",
                            "Host: " + host + "\r\nHost: " + host + "\r\n"}) {
    RawConnection raw(server.port());
    ASSERT_TRUE(raw.send("GET / HTTP/1.1\r\n" + hosts + cookie + "\r\n"));
    bool closed = false;
    std::string answer = raw.readUntilClosed(std::chrono::seconds(10), closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << hosts << answer.substr(0, 40);
    EXPECT_TRUE(closed) << hosts;
  }
}

// A request without the secret gets its 403 and loses its connection; one with it keeps
// the connection for the next request, even one sent before the first was answered.
TEST_F(PageServerTest, OnlyTrustedConnectionsStayOpen) {
  RawConnection stranger(server.port());
  ASSERT_TRUE(stranger.send("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
  bool closed = false;
  std::string answer = stranger.readUntilClosed(std::chrono::seconds(3), closed);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 ")) << answer.substr(0, 40);
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(closed) << "the connection stays open after a 403";

  RawConnection page(server.port());
  std::string head = "Host: " + host + "\r\nCookie: " + kSessionCookie + "=" + secret + "\r\n";
  ASSERT_TRUE(page.send("GET /_mediax HTTP/1.1\r\n" + head + "\r\nGET /_mediay HTTP/1.1\r\n" + head +
                        "Connection: close\r\n\r\n"));
  answer = page.readUntilClosed(std::chrono::seconds(10), closed);
  EXPECT_TRUE(closed);
  size_t first = answer.find("HTTP/1.1 404 ");
  ASSERT_EQ(first, 0u) << answer.substr(0, 40);
  EXPECT_NE(answer.find("HTTP/1.1 404 ", first + 1), std::string::npos) << "the second request went unanswered";
}

// Forty local sockets dribbling request heads a byte at a time: the server closes each of
// them once its head deadline has passed, and meanwhile answers everyone else at once.
TEST_F(PageServerTest, SlowClientsStallNobody) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nX-Slow: "));
  }
  auto dribble = [&] {
    size_t closed = 0;
    for (auto& connection : slow) {
      if (connection->closedByServer()) {
        ++closed;
      } else {
        connection->send("a");
      }
    }
    return closed;
  };
  auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500)) {
    dribble();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  auto asked = Clock::now();
  auto stranger = std::async(std::launch::async, [&] {
    httplib::Client other("127.0.0.1", server.port());
    other.set_read_timeout(std::chrono::seconds(30));
    auto res = other.Get("/", httplib::Headers{{"Host", host}});
    return std::make_pair(res ? res->status : -1, Clock::now() - asked);
  });
  size_t closed = 0;
  // Bounded: the head deadline is a few seconds; well before this ends every slow socket
  // must have been closed by the server.
  while (Clock::now() - start < std::chrono::seconds(10) && closed < slow.size()) {
    closed = dribble();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto [status, waited] = stranger.get();

  EXPECT_EQ(status, 403);
  EXPECT_LT(waited, std::chrono::seconds(2)) << "an ordinary request waited for the slow ones";
  EXPECT_EQ(closed, slow.size()) << "slow sockets left open by the server";
}

TEST(MediaDispatch, ExactPrefixRule) {
  EXPECT_TRUE(isMediaPath("/_media"));
  EXPECT_TRUE(isMediaPath("/_media/"));
  EXPECT_TRUE(isMediaPath("/_media/x"));
  EXPECT_FALSE(isMediaPath("/_mediax"));
  EXPECT_FALSE(isMediaPath("/_medi"));
  EXPECT_FALSE(isMediaPath("/x/_media"));
}

}  // namespace
}  // namespace kx
