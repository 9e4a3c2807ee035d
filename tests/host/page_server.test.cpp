#include <gtest/gtest.h>
#include <httplib.h>

#include "host/page_server.h"

namespace kx {
namespace {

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
