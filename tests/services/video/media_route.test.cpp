#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "host/page_server.h"
#include "services/video/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The page server with the video service as its media route, asked the way the page asks.
class VideoMediaRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "media");
    fs::create_directories(dir.path() / "private");
    content.resize(300'000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    std::ofstream(dir.str("media/clip ü%.mp4"), std::ios::binary) << content;
    std::ofstream(dir.str("media/neighbour.wav"), std::ios::binary) << "RIFF";
    std::ofstream(dir.str("media/data.bin"), std::ios::binary) << "bin";
    std::ofstream(dir.str("private/secret.png"), std::ios::binary) << "secret";
    fs::create_symlink(dir.path() / "private/secret.png", dir.path() / "media/link-out.png");
    fs::create_symlink(dir.path() / "media/clip ü%.mp4", dir.path() / "private/link-in.mp4");
    server.setMediaRoute(fx.service.get());
    ASSERT_TRUE(server.start());
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
  }

  httplib::Result get(const std::string& target, httplib::Headers extra = {}) {
    extra.emplace("Host", "127.0.0.1:" + std::to_string(server.port()));
    extra.emplace("Cookie", std::string(kSessionCookie) + "=" + secret);
    return client->Get(target, extra);
  }

  test::OutsideTempDir dir;
  test::VideoFixture fx;
  std::string content;
  std::string secret = randomSecret();
  PageServer server{PageServerOptions{.secret = secret}};
  std::unique_ptr<httplib::Client> client;
};

TEST_F(VideoMediaRouteTest, ServesWhatGetMediaURLAllowedAndNothingElse) {
  auto url = fx.service->GetMediaURL(dir.str("media/clip ü%.mp4"));
  ASSERT_TRUE(url) << url.error().message;

  auto whole = get(*url);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, content);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole->get_header_value("Cache-Control"), "no-store");

  auto range = get(*url, {{"Range", "bytes=1000-1999"}});
  EXPECT_EQ(range->status, 206);
  EXPECT_EQ(range->body, content.substr(1000, 1000));
  EXPECT_EQ(get(*url, {{"If-None-Match", whole->get_header_value("ETag")}})->status, 304);
  EXPECT_EQ(get(*url, {{"If-Modified-Since", whole->get_header_value("Last-Modified")}})->status, 304);
  auto head = client->Head(*url, {{"Host", "127.0.0.1:" + std::to_string(server.port())},
                                  {"Cookie", std::string(kSessionCookie) + "=" + secret}});
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(content.size()));

  auto neighbour = get("/_media/?path=" + httplib::detail::encode_query_param(dir.str("media/neighbour.wav")));
  EXPECT_EQ(neighbour->status, 200) << "a neighbour of an allowed file is served";
  EXPECT_EQ(neighbour->get_header_value("Content-Type"), "audio/wav");
  EXPECT_EQ(get("/_media?path=" + httplib::detail::encode_query_param(dir.str("media/data.bin")))->status, 200);
  EXPECT_EQ(get("/_media?path=" + httplib::detail::encode_query_param(dir.str("private/link-in.mp4")))->status, 200)
      << "a link to an allowed file is served";

  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  std::string media = dir.str("media");
  for (const auto& c : std::vector<Case>{
           {"/_media/?path=", 400, "missing path\n"},
           {"/_media/", 400, "missing path\n"},
           {"/_media/?path=" + dir.str("private/secret.png"), 403, "forbidden\n"},
           {"/_media/?path=" + media + "/../private/secret.png", 403, "forbidden\n"},
           {"/_media/?path=" + media + "/%2e%2e/private/secret.png", 403, "forbidden\n"},
           {"/_media/?path=" + media + "%2F..%2Fprivate%2Fsecret.png", 403, "forbidden\n"},
           {"/_media/?path=" + media + "/link-out.png", 403, "forbidden\n"},
           {"/_media/?path=" + media + "/missing.png", 403, "forbidden\n"},
           {"/_media/?path=/etc/passwd", 403, "forbidden\n"},
           {"/_media/?path=" + media, 400, "is a directory\n"},
       }) {
    auto res = get(c.target);
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, c.status) << c.target;
    EXPECT_EQ(res->body, c.body) << c.target;
  }
}

}  // namespace
}  // namespace kx
