/*
 * Runs a real page server on the loopback address with the video service as its media route and
 * checks status, headers and body of its answers. The folder media is opened by a GetMediaURL call
 * at the start of each test, while private never is, and links lead from each into the other. The
 * route judges and serves the file a path resolves to, so where a link lies or what it is called
 * does not decide the answer. Tests therefore call GetMediaURL first and send their requests
 * afterwards.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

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
    // The pattern repeats only every 251 bytes, so a range served from a slightly wrong offset has
    // different content. Byte 1000, for example, is 7000 % 251 = 223.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    std::ofstream(dir.str("media/clip ü%.mp4"), std::ios::binary) << content;
    std::ofstream(dir.str("media/neighbour.wav"), std::ios::binary) << "RIFF";
    std::ofstream(dir.str("media/data.bin"), std::ios::binary) << "bin";
    std::ofstream(dir.str("private/secret.png"), std::ios::binary) << "secret";
    // One link leads out of the folder that gets allowed and the next leads into it; the first
    // must be refused and the second served.
    fs::create_symlink(dir.path() / "private/secret.png", dir.path() / "media/link-out.png");
    fs::create_symlink(dir.path() / "media/clip ü%.mp4", dir.path() / "private/link-in.mp4");
    server.setMediaRoute(fx.service.get());
    ASSERT_TRUE(server.start());
    // Created after start(), when the port is known.
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    // A route that hangs shows as a failed request, not as a test that never ends.
    client->set_read_timeout(std::chrono::seconds(5));
  }

  std::string target(const std::string& path) {
    return "/_media/?path=" + httplib::detail::encode_query_param(path);
  }

  // The target is sent as given, without escaping, so that tests can write their own forms such as
  // "%2e%2e". Use target() to escape a plain path.
  httplib::Result get(const std::string& target, httplib::Headers extra = {}) {
    extra.emplace("Host", "127.0.0.1:" + std::to_string(server.port()));
    extra.emplace("Cookie", std::string(kSessionCookie) + "=" + secret);
    return client->Get(target, extra);
  }

  test::OutsideTempDir dir;
  test::VideoFixture fx;
  std::string content;
  std::string secret = randomSecret();
  // Declared after secret, which it is built from, and after fx, whose service it points to.
  // Members are destroyed in reverse order, so the server goes before the service.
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

  // Both ends of a Range header are inclusive, so 1000-1999 is 1000 bytes.
  auto range = get(*url, {{"Range", "bytes=1000-1999"}});
  EXPECT_EQ(range->status, 206);
  EXPECT_EQ(range->body, content.substr(1000, 1000));
  // The validators come from the first answer. Sending them back unchanged must give 304, although
  // that answer was marked no-store.
  EXPECT_EQ(get(*url, {{"If-None-Match", whole->get_header_value("ETag")}})->status, 304);
  EXPECT_EQ(get(*url, {{"If-Modified-Since", whole->get_header_value("Last-Modified")}})->status, 304);
  // get() sends only GET requests, so the Host and Cookie headers are repeated by hand here.
  auto head = client->Head(*url, {{"Host", "127.0.0.1:" + std::to_string(server.port())},
                                  {"Cookie", std::string(kSessionCookie) + "=" + secret}});
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(content.size()));

  auto neighbour = get("/_media/?path=" + httplib::detail::encode_query_param(dir.str("media/neighbour.wav")));
  EXPECT_EQ(neighbour->status, 200) << "a neighbour of an allowed file is served";
  EXPECT_EQ(neighbour->get_header_value("Content-Type"), "audio/wav");
  // The route answers with and without the slash before the query.
  EXPECT_EQ(get("/_media?path=" + httplib::detail::encode_query_param(dir.str("media/data.bin")))->status, 200);
  EXPECT_EQ(get("/_media?path=" + httplib::detail::encode_query_param(dir.str("private/link-in.mp4")))->status, 200)
      << "a link to an allowed file is served";

  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  std::string media = dir.str("media");
  // Escaped dots and slashes are decoded before the path is judged, so the spellings of ".." all
  // end in the same 403. A missing file in the allowed folder also gets 403, the same answer as a
  // forbidden one. The allowed folder itself passes that check and is then refused as a directory.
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

// Whatever the path names, only a regular file on a disk is ever opened for reading, and
// every answer comes at once: nothing blocks in open, and no body goes on without end.
TEST_F(VideoMediaRouteTest, SpecialFilesAnswerAtOnce) {
  std::ofstream(dir.str("media/empty.mp4"));
  // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here. A
  // route that did so would run into the client's five-second timeout.
  ASSERT_EQ(::mkfifo(dir.str("media/pipe.mp4").c_str(), 0600), 0);
  fs::create_symlink("/etc/passwd", dir.path() / "media/passwd.mp4");
  fs::create_directories(dir.path() / "media/folder.mp4");
  ASSERT_TRUE(fx.service->GetMediaURL(dir.str("media/clip ü%.mp4")));
  // GetMediaURL allows what it is given, and with it the folder: /dev and this process's
  // own /proc folder become servable folders.
  ASSERT_TRUE(fx.service->GetMediaURL("/dev/zero"));
  ASSERT_TRUE(fx.service->GetMediaURL("/proc/self/environ"));

  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // Files under /proc report themselves as regular files, so the mode bits alone would not refuse
  // them. In the last path a C string would end at the NUL and name the real clip, hence "invalid
  // path" instead of a served file.
  for (const auto& c : std::vector<Case>{
           {dir.str("media/empty.mp4"), 200, ""},
           {dir.str("media/pipe.mp4"), 400, "not a regular file\n"},
           {"/dev/zero", 400, "not a regular file\n"},
           {"/dev/null", 400, "not a regular file\n"},
           {"/proc/self/environ", 400, "not a regular file\n"},
           {"/proc/self/mem", 400, "not a regular file\n"},
           {"/proc/self/status", 400, "not a regular file\n"},
           {dir.str("media/folder.mp4"), 400, "is a directory\n"},
           {dir.str("media/passwd.mp4"), 403, "forbidden\n"},
           {dir.str("media/clip ü%.mp4") + std::string(1, '\0') + ".html", 400, "invalid path\n"},
       }) {
    auto res = get(target(c.path));
    ASSERT_TRUE(res) << c.path << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(res->get_header_value("Content-Length"), "0") << c.path;
    }
  }
}

// The media type comes from the file that is served, not from the name that was asked for.
TEST_F(VideoMediaRouteTest, MediaTypeOfTheResolvedFile) {
  std::ofstream(dir.str("media/notes.txt")) << "<script>alert(1)</script>";
  // The link's name promises a picture but its target is text, so the type must not be an image.
  // clip.bin is the opposite case: an unknown ending that leads to a video.
  fs::create_symlink(dir.path() / "media/notes.txt", dir.path() / "media/picture.png");
  fs::create_symlink(dir.path() / "media/clip ü%.mp4", dir.path() / "media/clip.bin");
  ASSERT_TRUE(fx.service->GetMediaURL(dir.str("media/notes.txt")));
  struct Case {
    const char* name;
    const char* type;
  };
  for (auto c : std::initializer_list<Case>{{"picture.png", "application/octet-stream"}, {"clip.bin", "video/mp4"}}) {
    auto res = get(target(dir.str("media/") + c.name));
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.name;
    // Tells the browser not to guess a type from the content, so the script text in notes.txt is
    // not taken for a page.
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.name;
  }
}

// A link flipped between an allowed file and a private one while it is requested: the file
// judged is the file served, so the private one never leaves, whatever the timing.
TEST_F(VideoMediaRouteTest, LinkSwappedDuringRequestsNeverServesWhatWasRefused) {
  std::ofstream(dir.str("media/good.mp4")) << "good";
  ASSERT_TRUE(fx.service->GetMediaURL(dir.str("media/good.mp4")));
  std::string link = dir.str("media/swap.mp4");
  std::string staged = dir.str("media/swap.tmp");
  // The link has to exist before the first request; from then on it is only ever replaced.
  fs::create_symlink(dir.path() / "media/good.mp4", link);

  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (int i = 0; !done && i < 1'000'000; ++i) {
      fs::path to = i % 2 ? dir.path() / "media/good.mp4" : dir.path() / "private/secret.png";
      // The error_code overloads do not throw, which matters because an exception leaving a thread
      // ends the whole process. The staged link is removed first since create_symlink fails on an
      // existing name. Even rounds point at the private file, odd ones at the good one.
      std::error_code ec;
      fs::remove(staged, ec);
      fs::create_symlink(to, staged, ec);
      fs::rename(staged, link, ec);  // atomic: the link always exists
    }
  });
  int good = 0, refused = 0, leaked = 0;
  // No ASSERT in this loop: it would return while the thread is still joinable, and destroying
  // such a thread terminates the program.
  for (int i = 0; i < 400; ++i) {
    auto res = get(target(link));
    if (!res) continue;
    // Counted whatever the status, so private content in an error answer would be noticed too.
    if (res->body == "secret") ++leaked;
    if (res->status == 200 && res->body == "good") ++good;
    if (res->status == 403) ++refused;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(leaked, 0) << good << " good, " << refused << " refused";
  // Zero leaks prove something only if the requests met both targets, so each outcome must have
  // occurred at least once.
  EXPECT_GT(good, 0) << "the race was never run: every request was refused";
  EXPECT_GT(refused, 0) << "the race was never run: the link never pointed out";
}

}  // namespace
}  // namespace kx
