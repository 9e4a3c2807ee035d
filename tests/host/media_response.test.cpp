/*
 * Runs a real PageServer on loopback and checks how it answers media requests: whole files, byte
 * ranges, conditional requests, HEAD and refusals. A request passes the server's Host and cookie
 * check, then goes to the route's openMedia, whose open file or refusal the server turns into
 * status, headers and body. The fixture writes one test file and sets the route before it starts
 * the server. The route counts a lease for each file it hands out, and tests that check the count
 * expect it to fall back to zero.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/page_server.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// Serves any existing path, counting leases, the way the video service answers.
struct CountingRoute : MediaRoute {
  // Changed while the server is answering and read from the test's own thread, so it has to be
  // atomic.
  std::atomic<int> leases{0};
  std::expected<MediaFile, MediaRefusal> openMedia(const std::string& path) override {
    if (path.empty()) return std::unexpected(MediaRefusal{400, "missing path"});
    // Decided from the name before the file is opened, so a path with "secret" in it gets 403 even
    // when no such file exists.
    if (path.find("secret") != std::string::npos) return std::unexpected(MediaRefusal{403, "forbidden"});
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.open()) return std::unexpected(MediaRefusal{404, "not found"});
    // Counted only after a successful open, so a refusal leaves nothing to give back. The callback
    // passed to MediaFile takes the count down again.
    ++leases;
    return MediaFile(std::move(fd), path.ends_with(".wav") ? "audio/wav" : "", [this] { --leases; });
  }
};

class MediaResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1 << 20 is 1,048,576 bytes, the total that the Content-Range checks expect. Byte i holds the
    // letter at i % 26, so byte 100 is 'w' (100 % 26 = 22) and a body cut at a slightly wrong
    // offset does not match.
    content.resize(1 << 20);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any request can read it.
    std::ofstream(dir.str("tone.wav"), std::ios::binary) << content;
    server.setMediaRoute(&route);
    ASSERT_TRUE(server.start());
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
  }

  // The server drops its answer (and with it the lease) just after the client has read it,
  // so a client that checks at once can be a moment early.
  int leasesOnceSettled() {
    // Waits at most 100 times 10 ms, about a second. A lease that is never returned then shows as
    // a nonzero count and fails the check instead of hanging the test.
    for (int i = 0; i < 100 && route.leases != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return route.leases;
  }

  // Adds what the server demands before it looks at the route: a Host with the actual port and the
  // session cookie. Without them the answer would be 403 whatever the path.
  httplib::Headers headers(httplib::Headers extra = {}) {
    extra.emplace("Host", "127.0.0.1:" + std::to_string(server.port()));
    extra.emplace("Cookie", std::string(kSessionCookie) + "=" + secret);
    return extra;
  }
  std::string url(const std::string& path) { return "/_media/?path=" + httplib::detail::encode_query_param(path); }

  test::TempDir dir;
  std::string content;
  // Declared before server, so it is destroyed after it. The server holds a pointer to the route,
  // and the release callbacks write to its counter.
  CountingRoute route;
  // Must stand before server, whose initialiser copies this value.
  std::string secret = randomSecret();
  PageServer server{PageServerOptions{.secret = secret}};
  std::unique_ptr<httplib::Client> client;
};

TEST_F(MediaResponseTest, WholeFileWithHeaders) {
  auto res = client->Get(url(dir.str("tone.wav")), headers());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, content);
  EXPECT_EQ(res->get_header_value("Content-Type"), "audio/wav");
  EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  // The value depends on when the file was written, so only its presence is checked.
  EXPECT_FALSE(res->get_header_value("Last-Modified").empty());
  EXPECT_EQ(leasesOnceSettled(), 0) << "the lease ends once the answer is sent";
}

TEST_F(MediaResponseTest, SingleByteRanges) {
  auto res = client->Get(url(dir.str("tone.wav")), headers({{"Range", "bytes=100-199"}}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  // Both ends of a byte range are inclusive: 100-199 is 100 bytes, hence substr(100, 100).
  EXPECT_EQ(res->body, content.substr(100, 100));
  EXPECT_EQ(res->get_header_value("Content-Range"), "bytes 100-199/1048576");
  // A range without a start counts from the end: the last ten bytes, 1048566 to 1048575.
  auto tail = client->Get(url(dir.str("tone.wav")), headers({{"Range", "bytes=-10"}}));
  EXPECT_EQ(tail->body, content.substr(content.size() - 10));
  // The range starts past the last byte, 1048575, so nothing in it can be served and the answer is
  // 416.
  auto beyond = client->Get(url(dir.str("tone.wav")), headers({{"Range", "bytes=2000000-"}}));
  EXPECT_EQ(beyond->status, 416);
}

TEST_F(MediaResponseTest, ConditionalRequestsAndHead) {
  auto first = client->Get(url(dir.str("tone.wav")), headers());
  // The validators of this first answer are sent back below, where a match must give 304 without
  // the file being sent again.
  auto tag = first->get_header_value("ETag");
  auto modified = first->get_header_value("Last-Modified");
  EXPECT_EQ(client->Get(url(dir.str("tone.wav")), headers({{"If-None-Match", tag}}))->status, 304);
  EXPECT_EQ(client->Get(url(dir.str("tone.wav")), headers({{"If-None-Match", "\"other\""}}))->status, 200);
  EXPECT_EQ(client->Get(url(dir.str("tone.wav")), headers({{"If-Modified-Since", modified}}))->status, 304);
  // The file was written moments ago, so it is newer than this date and is sent in full; the line
  // above uses the file's own date and gets 304.
  EXPECT_EQ(client->Get(url(dir.str("tone.wav")), headers({{"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}}))->status, 200);
  auto head = client->Head(url(dir.str("tone.wav")), headers());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  // HEAD announces the size of the whole file although no body follows.
  EXPECT_EQ(head->get_header_value("Content-Length"), "1048576");
  // Answers without a body, 304 and HEAD, must give their lease back too.
  EXPECT_EQ(leasesOnceSettled(), 0);
}

TEST_F(MediaResponseTest, RefusalsAndErrors) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  // A missing query counts as an empty path, so the first two rows agree. Neither secret.wav nor
  // missing.wav is ever created; the different statuses come from the route's name check running
  // before its open.
  for (const auto& c : std::vector<Case>{
           {"/_media/?path=", 400, "missing path\n"},
           {"/_media", 400, "missing path\n"},
           {url(dir.str("secret.wav")), 403, "forbidden\n"},
           {url(dir.str("missing.wav")), 404, "not found\n"},
       }) {
    auto res = client->Get(c.target, headers());
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, c.status) << c.target;
    EXPECT_EQ(res->body, c.body) << c.target;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.target;
  }
  EXPECT_EQ(leasesOnceSettled(), 0);
}

// Every answer stays within the file's size: ranges past the end are clamped, and a
// request that asks for more than the file (too many ranges, or the same bytes twice) gets
// the whole file once instead.
TEST_F(MediaResponseTest, RangesAreSettledAgainstTheFile) {
  // Builds a Range header from two functions of the index: a count of 2 with first 10 * i and last
  // 10 * i + 4 gives "bytes=0-4,10-14".
  auto list = [](int count, auto first, auto last) {
    std::string ranges = "bytes=";
    for (int i = 0; i < count; ++i) ranges += fmt::format("{}{}-{}", i ? "," : "", first(i), last(i));
    return ranges;
  };
  auto size = content.size();
  struct Case {
    std::string range;
    int status;
    std::string contentRange;  // for one range; "" when none is expected
    size_t bytes;              // the body's size
  };
  // The overlapping pair asks for 524,288 + 599,901 = 1,124,189 bytes, more than the file holds.
  // "0-0,0-0" asks for only two bytes but repeats one, and the seventeen ranges are separate and
  // total 85 bytes, so there the count alone decides. All of these get 200 and the file once.
  for (const auto& c : std::vector<Case>{
           {"bytes=100-199", 206, "bytes 100-199/1048576", 100},
           {"bytes=1048000-99999999", 206, "bytes 1048000-1048575/1048576", 576},  // clamped
           {"bytes=1048575-1048576", 206, "bytes 1048575-1048575/1048576", 1},
           {"bytes=-10", 206, "bytes 1048566-1048575/1048576", 10},
           {"bytes=-2000000", 206, "bytes 0-1048575/1048576", size},
           {"bytes=0-9,2000000-2000010", 206, "bytes 0-9/1048576", 10},  // the satisfiable one
           {"bytes=2000000-", 416, "bytes */1048576", 0},
           {"bytes=0-524287,100-600000", 200, "", size},  // overlapping
           {"bytes=0-0,0-0", 200, "", size},
           {list(50, [](int) { return 0; }, [](int) { return 20'000'000; }), 200, "", size},
           {list(17, [](int i) { return 10 * i; }, [](int i) { return 10 * i + 4; }), 200, "", size},
       }) {
    auto res = client->Get(url(dir.str("tone.wav")), headers({{"Range", c.range}}));
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, c.status) << c.range;
    // A header that is absent reads as an empty string, which is how the 200 rows check that no
    // Content-Range is sent.
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
    EXPECT_EQ(res->body.size(), c.bytes) << c.range;
  }
  // Sixteen separate ranges are honoured, as one multipart answer.
  auto parts = client->Get(url(dir.str("tone.wav")),
                           headers({{"Range", list(16, [](int i) { return 1000 * i; }, [](int i) { return 1000 * i + 9; })}}));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->status, 206);
  EXPECT_TRUE(parts->get_header_value("Content-Type").starts_with("multipart/byteranges")) << parts->get_header_value("Content-Type");
  EXPECT_NE(parts->body.find(content.substr(15000, 10)), std::string::npos);
  // The sixteen ranges carry 160 bytes of content; the limit of 3,200 leaves room for the headers
  // of each part and is far below the size of the whole file.
  EXPECT_LT(parts->body.size(), 16 * 200u);
  EXPECT_EQ(leasesOnceSettled(), 0);
}

}  // namespace
}  // namespace kx
