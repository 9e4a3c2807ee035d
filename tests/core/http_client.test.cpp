/*
 * Drives HttpClient against a small HTTP server running in the same process and checks what the
 * caller gets back. stream hands over the head first and then the body in pieces, while fetch
 * gathers the body into one response. A transfer that did not finish comes back as an error, but a
 * status such as 404 is a normal result. The routes in SetUp play the peers: a large body, a
 * redirect, one that goes quiet, one that never reads. The timed tests lean on the routes' delays,
 * so a delay and the limits that depend on it must change together.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/fd.h"
#include "core/http_client.h"
#include "core/process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HttpClientTest : public ::testing::Test {
 protected:
  // Routes are added before start, since the server answers on other threads from then on.
  void SetUp() override {
    web.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'b'), "application/octet-stream");
    });
    web.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    web.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.get_header_value("X-Kind") + " " + req.body, "text/plain");
    });
    web.server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/big"); });
    // Sends a little, then nothing for a long while (a stalled peer).
    web.server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // The provider is called again with the offset reached so far, so only the first call, at
        // 0, writes; the next one sleeps and then ends the body.
        if (offset == 0) return sink.write("x", 1);
        std::this_thread::sleep_for(1s);
        sink.done();
        return true;
      });
    });
    // What arrived: method, Content-Type (or "none") and the body's size.
    web.server.Put("/put", [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      size_t size = 0;
      // The body comes in pieces, so the sizes are added up; returning true asks for more.
      read([&](const char*, size_t n) {
        size += n;
        return true;
      });
      std::string type = req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "none";
      res.set_content(req.method + " " + type + " " + std::to_string(size), "text/plain");
    });
    web.server.Post("/post", [](const httplib::Request& req, httplib::Response& res) {
      std::string type = req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "none";
      res.set_content(type + " " + std::to_string(req.body.size()), "text/plain");
    });
    web.server.Put("/hold", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
      // The body is never read, so a large upload comes to a halt once the socket buffers are
      // full. The 4s must stay longer than the time limit in the stalled upload test, or this
      // reply could be what ends the request.
      std::this_thread::sleep_for(4s);
      res.status = 503;
    });
    web.start();
  }

  test::LocalHttpServer web;
};

TEST_F(HttpClientTest, StreamsTheBodyInBoundedChunksAfterTheHead) {
  HttpClient client(web.base());
  std::vector<std::string> order;
  size_t total = 0, largest = 0;
  auto head = client.stream(
      HttpRequest{.target = "big"},
      [&](const HttpHead& h) -> Result<void> {
        order.push_back("head " + std::to_string(h.status) + " " + std::to_string(h.contentLength));
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        // A run of chunks becomes one entry, so the expected list is the same however the body is
        // split.
        if (order.back() != "chunk") order.push_back("chunk");
        total += chunk.size();
        largest = std::max(largest, chunk.size());
        return {};
      });
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(order, (std::vector<std::string>{"head 200 100000", "chunk"}));
  EXPECT_EQ(total, 100000u);
  // At this limit 100000 bytes need at least four pieces.
  EXPECT_LE(largest, 32768u);
}

TEST_F(HttpClientTest, FetchReportsStatusTextRedirectsAndSendsBodies) {
  HttpClient client(web.base());
  auto missing = client.fetch(HttpRequest{.target = "missing"});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->head.status, 404);
  EXPECT_EQ(missing->head.statusText, "Not Found");

  auto redirected = client.fetch(HttpRequest{.target = "redirect"});
  ASSERT_TRUE(redirected);
  // 200 and the full body of big: the redirect was followed, not reported.
  EXPECT_EQ(redirected->head.status, 200);
  EXPECT_EQ(redirected->body.size(), 100000u);

  // A full address works as the target as well as a path relative to the base.
  auto echoed = client.fetch(HttpRequest{
      .method = "POST", .target = web.base() + "echo", .headers = {{"X-Kind", "json"}}, .body = "{\"a\":1}"});
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->body, "POST json {\"a\":1}");
}

TEST_F(HttpClientTest, ErrorsFromTheCallerAbortTheTransferUnchanged) {
  HttpClient client(web.base());
  int chunks = 0;
  // No head callback is given here, and the first chunk is refused: the error comes back word for
  // word and no second chunk is delivered.
  auto head = client.stream(HttpRequest{.target = "big"}, nullptr, [&](std::string_view) -> Result<void> {
    ++chunks;
    return fail("disk full");
  });
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message, "disk full");
  EXPECT_EQ(chunks, 1);

  HttpClient small(web.base(), HttpClient::Options{.maxBody = 1000});
  auto capped = small.fetch(HttpRequest{.target = "big"});
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message, "response body larger than 1000 bytes");
}

TEST_F(HttpClientTest, CancellationAndDeadlineEndAStalledTransfer) {
  HttpClient client(web.base());
  std::stop_source stop;
  // Declared after stop, so it is destroyed and joined first, while the source it uses still
  // exists.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(150ms);
    stop.request_stop();
  });
  auto start = Clock::now();
  auto cancelled = client.fetch(HttpRequest{.target = "stall", .stop = stop.get_token()});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "request cancelled");
  // The route itself sleeps for 1s, so an end this early cannot be the server finishing the body.
  EXPECT_LT(Clock::now() - start, 1s);  // woken at once, not at the next poll

  auto timedOut = client.fetch(HttpRequest{.target = "stall", .timeout = 200ms});
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.error().message, "request timed out after 200ms");
}

TEST_F(HttpClientTest, ABodyStreamsFromAFileAndAShortFileFailsTheRequest) {
  test::TempDir dir;
  const size_t size = 3 << 20;
  std::string path = dir.str("body");
  std::ofstream(path, std::ios::binary) << std::string(size, 'f');
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.open());
  HttpClient client(web.base());
  auto sent = client.fetch(HttpRequest{.method = "PUT", .target = "put", .headers = {{"Content-Type", "video/mp4"}},
                                       .bodyFd = fd.get(), .bodySize = size});
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(sent->body, "PUT video/mp4 " + std::to_string(size));

  // The two requests share the descriptor and its offset; rewound, the second starts at byte 0 and
  // can send all 3145728 bytes before the file falls 10 short of the announced size.
  ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  auto tooShort = client.fetch(HttpRequest{.method = "PUT", .target = "put", .bodyFd = fd.get(), .bodySize = size + 10});
  ASSERT_FALSE(tooShort);
  EXPECT_EQ(tooShort.error().message, fmt::format("the file ended after {} of {} bytes", size, size + 10));
}

TEST_F(HttpClientTest, AnEmptyPostAnnouncesNoBodyType) {
  HttpClient client(web.base());
  auto empty = client.fetch(HttpRequest{.method = "POST", .target = "post"});
  ASSERT_TRUE(empty) << empty.error().message;
  // Without a body there is no Content-Type at all, not an empty one: the route tells the two
  // apart with has_header.
  EXPECT_EQ(empty->body, "none 0");
  auto json = client.fetch(HttpRequest{.method = "POST", .target = "post", .headers = {{"Content-Type", "application/json"}}, .body = "{}"});
  ASSERT_TRUE(json) << json.error().message;
  EXPECT_EQ(json->body, "application/json 2");
}

TEST_F(HttpClientTest, AStalledUploadEndsAfterTheStallTime) {
  test::TempDir dir;
  const size_t size = size_t{64} << 20;  // far more than the sockets hold
  std::string path = dir.str("body");
  std::ofstream(path, std::ios::binary) << std::string(size, 's');
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  HttpClient client(web.base());
  auto start = Clock::now();
  auto stalled = client.fetch(
      HttpRequest{.method = "PUT", .target = "hold", .bodyFd = fd.get(), .bodySize = size, .stallTimeout = 1s});
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().message, "stalled: nothing moved for 1s");
  // Later than the 1s stall limit yet before the route's 4s reply, so it is the client that gave
  // up.
  EXPECT_LT(Clock::now() - start, 3500ms);
}

TEST(HttpClient, RefusedConnectionIsAnError) {
  // Port 1 is assumed to have no listener, so the connection is refused.
  HttpClient client("http://127.0.0.1:1/");
  auto result = client.fetch(HttpRequest{.target = "x"});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("127.0.0.1"), std::string::npos) << result.error().message;
}

// A peer whose certificate no authority vouches for is refused.
TEST(HttpClient, UnverifiedCertificateIsRefused) {
  test::TempDir dir;
  auto made = runProcess(ProcessSpec{.argv = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                                              "/CN=127.0.0.1", "-days", "1", "-keyout", dir.str("key.pem"), "-out",
                                              dir.str("cert.pem")}});
  ASSERT_TRUE(made && made->ok());
  httplib::SSLServer tls(dir.str("cert.pem").c_str(), dir.str("key.pem").c_str());
  tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  // Binding first gives the port number before the thread starts to listen.
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(1ms);

  HttpClient client("https://127.0.0.1:" + std::to_string(port) + "/");
  auto result = client.fetch(HttpRequest{.target = ""});
  // Stopped and joined before the checks: ASSERT_FALSE may return from the test, and destroying a
  // thread that is still joinable ends the process.
  tls.stop();
  serving.join();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("certificate"), std::string::npos) << result.error().message;
}

}  // namespace
}  // namespace kx
