/*
 * Runs the FFmpeg download against a local HTTP server and checks what ends up on disk, in the
 * recorded paths, in the log and in the progress events. FakeRelease answers each artifact by name
 * in a chosen manner, and DownloadFixture points the service's settings at it with the digests of
 * the good bodies. A test changes bodies, modes or settings first, then makes the service and
 * calls DownloadFFmpeg. Serving a different body without changing its digest setting therefore
 * produces a checksum mismatch.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/sha256.h"
#include "services/ffmpeg/encoder.h"
#include "services/ffmpeg/fixture.h"
#include "support/file_io.h"
#include "support/local_http_server.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// At 200028 bytes the body is long enough to travel in many chunks and to be cut off after the
// first 1000 bytes.
const std::string kFFmpeg = "#!/bin/sh\necho fake ffmpeg\n" + std::string(200000, '#') + "\n";
const std::string kFFprobe = "#!/bin/sh\necho fake ffprobe\n";
const std::string kLicense = "GPL version 3\n";

std::string upper(std::string s) {
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The download location: each artifact answered as the case asks.
struct FakeRelease {
  // Sized announces the length, Unsized sends chunks without one, Missing answers 404, CutShort
  // announces the full length but drops the connection, and Slow pauses before each chunk.
  enum class Mode { Sized, Unsized, Missing, CutShort, Slow };
  std::map<std::string, std::pair<std::string, Mode>> artifacts;
  // Declared after artifacts, so it is destroyed first, while the map its handler reads still
  // exists.
  test::LocalHttpServer web;

  FakeRelease() {
    // The handler looks the name up at request time, so a later serve() changes the answer. It
    // keeps `this`, so the object must stay where it was built, and it takes no lock, so artifacts
    // should not change during a download.
    web.server.Get("/release/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      auto it = artifacts.find(req.matches[1]);
      if (it == artifacts.end() || it->second.second == Mode::Missing) {
        res.status = 404;
        return;
      }
      // A reference into the map, not a copy: the content providers below use it after this
      // handler has returned, so the entry must outlive the transfer.
      const std::string& body = it->second.first;
      switch (it->second.second) {
        case Mode::Sized: res.set_content(body, "application/octet-stream"); break;
        case Mode::Unsized:
          res.set_chunked_content_provider("application/octet-stream", [&body](size_t offset, httplib::DataSink& sink) {
            // For kFFmpeg this makes 48 chunks of 4096 bytes and a last one of 3420; the call
            // after that finds the offset at the end and finishes the body.
            if (offset < body.size()) return sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
            sink.done();
            return true;
          });
          break;
        case Mode::CutShort:
          res.set_content_provider(body.size(), "application/octet-stream",
                                   [&body](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The first call sends 1000 bytes, so the second arrives with
                                     // offset 1000 and gives up, well short of the announced size.
                                     if (offset > 0) return false;  // the connection drops
                                     return sink.write(body.data(), 1000);
                                   });
          break;
        case Mode::Slow:
          res.set_content_provider(body.size(), "application/octet-stream",
                                   [&body](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The pause comes before every chunk, so the total time is at
                                     // least 10 ms times the number of 8192-byte chunks.
                                     std::this_thread::sleep_for(10ms);
                                     return sink.write(body.data() + offset, std::min<size_t>(8192, body.size() - offset));
                                   });
          break;
        // Already answered with 404 above; listed so that the switch names every mode.
        case Mode::Missing: break;
      }
    });
    web.start();
  }

  void serve(const std::string& name, std::string body, Mode mode = Mode::Sized) {
    // Replaces any earlier entry of that name, which is how a test overrides the fixture's
    // defaults.
    artifacts[name] = {std::move(body), mode};
  }
};

struct DownloadFixture : test::FFmpegFixture {
  FakeRelease release;

  DownloadFixture(FakeRelease::Mode ffmpegMode = FakeRelease::Mode::Sized) {
    // The file name is appended directly to this base, so it has to end in a slash.
    settings.downloadBase = release.web.base() + "release/";
    settings.ffmpegSha256 = sha256Hex(kFFmpeg);
    settings.ffprobeSha256 = sha256Hex(kFFprobe);
    settings.licenseSha256 = sha256Hex(kLicense);
    release.serve("ffmpeg-linux-x64", kFFmpeg, ffmpegMode);
    release.serve("ffprobe-linux-x64", kFFprobe);
    release.serve("linux-x64.LICENSE", kLicense);
  }

  std::vector<std::string> downloadFolder() const {
    std::vector<std::string> names;
    // A folder that was never created counts the same as an empty one.
    if (!fs::exists(downloads)) return names;
    for (const auto& e : fs::directory_iterator(downloads)) names.push_back(e.path().filename());
    // Directory order is unspecified. Sorting by bytes puts capitals first, so
    // "FFMPEG-LICENSE.txt" comes before "ffmpeg".
    std::ranges::sort(names);
    return names;
  }
};

TEST(FFmpegDownload, InstallsVerifiedFilesAndRecordsThePaths) {
  for (auto mode : {FakeRelease::Mode::Sized, FakeRelease::Mode::Unsized}) {
    bool sized = mode == FakeRelease::Mode::Sized;
    SCOPED_TRACE(sized ? "announced size" : "no announced size");
    DownloadFixture f(mode);
    f.release.serve("ffprobe-linux-x64", kFFprobe, mode);
    f.release.serve("linux-x64.LICENSE", kLicense, mode);
    f.settings.ffmpegSha256 = upper(f.settings.ffmpegSha256);  // case does not matter
    auto service = f.make();
    test::CapturedStderr log;
    auto result = service->DownloadFFmpeg();
    std::string logged = log.finish();
    ASSERT_TRUE(result) << result.error().message;

    EXPECT_EQ(f.downloadFolder(), (std::vector<std::string>{"FFMPEG-LICENSE.txt", "ffmpeg", "ffprobe"}));
    EXPECT_EQ(test::readAll(f.downloads + "/ffmpeg"), kFFmpeg);
    EXPECT_EQ(test::readAll(f.downloads + "/FFMPEG-LICENSE.txt"), kLicense);
    struct stat st {};
    ASSERT_EQ(::stat((f.downloads + "/ffmpeg").c_str(), &st), 0);
    // The mask keeps only the permission bits; the program must be executable although HTTP
    // carries no file mode.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(service->FFmpegPath(), f.downloads + "/ffmpeg");
    EXPECT_EQ(service->FFprobePath(), f.downloads + "/ffprobe");
    // startup() was not called here, so this is still the initial state: a download records the
    // paths but neither changes the state nor sends a status event.
    EXPECT_EQ(service->status().state, "detecting");  // the page redetects afterwards
    EXPECT_TRUE(f.sink->named("ffmpeg:status").empty());

    std::string address = f.settings.downloadBase + "ffmpeg-linux-x64";
    EXPECT_NE(logged.find("[FFmpeg] Downloading ffmpeg from " + address + " to " + f.downloads + "/ffmpeg\n"),
              std::string::npos);
    EXPECT_NE(logged.find("[FFmpeg] Download complete: " + f.downloads + "/ffmpeg (sha256: " +
                          sha256Hex(kFFmpeg) + ")\n"),
              std::string::npos);
    EXPECT_NE(logged.find("[FFmpeg] Downloaded ffprobe to " + f.downloads + "/ffprobe\n"), std::string::npos);

    auto progress = f.sink->named("ffmpeg:download-progress");
    ASSERT_GE(progress.size(), 3u);  // one sequence per file, at least its first chunk
    for (const auto& e : progress) {
      EXPECT_EQ(e.payload.size(), 3u);
      if (!sized) {
        // Without an announced length no share can be worked out, so percent stays at 0 and the
        // total is negative.
        EXPECT_EQ(e.payload["percent"].get<double>(), 0.0);
        EXPECT_LT(e.payload["total"].get<long long>(), 0);
      } else {
        EXPECT_GT(e.payload["total"].get<long long>(), 0);
      }
    }
    // ffmpeg is fetched first, so the first event carries its size: 200028, or -1 when none was
    // announced.
    EXPECT_EQ(progress[0].payload["total"].get<long long>(), sized ? static_cast<long long>(kFFmpeg.size()) : -1);
  }
}

TEST(FFmpegDownload, FailuresNameTheirStepAndLeaveNothingUnverified) {
  struct Case {
    const char* name;
    std::function<void(DownloadFixture&)> arrange;
    // The beginning of the expected message; empty means the download has to succeed.
    std::string error;  // "{base}" stands for the download base
    std::vector<std::string> left;
    // Separate from success: a missing licence fails the call, yet ffmpeg is already installed and
    // its path recorded.
    bool ffmpegRecorded;
  };
  const Case cases[] = {
      {"ffmpeg digest mismatch",
       [](DownloadFixture& f) { f.release.serve("ffmpeg-linux-x64", "garbage"); },
       "failed to download ffmpeg: checksum mismatch for {base}ffmpeg-linux-x64: got " + sha256Hex("garbage") +
           ", want " + sha256Hex(kFFmpeg),
       {}, false},
      {"ffmpeg cut short",
       [](DownloadFixture& f) { f.release.serve("ffmpeg-linux-x64", kFFmpeg, FakeRelease::Mode::CutShort); },
       "failed to download ffmpeg: transfer closed with", {}, false},
      {"ffmpeg missing",
       [](DownloadFixture& f) { f.release.serve("ffmpeg-linux-x64", "", FakeRelease::Mode::Missing); },
       "failed to download ffmpeg: HTTP 404: Not Found", {}, false},
      {"ffprobe missing is ignored",
       [](DownloadFixture& f) { f.release.serve("ffprobe-linux-x64", "", FakeRelease::Mode::Missing); },
       "", {"FFMPEG-LICENSE.txt", "ffmpeg"}, true},
      {"ffprobe mismatch is ignored",
       [](DownloadFixture& f) { f.release.serve("ffprobe-linux-x64", "other"); },
       "", {"FFMPEG-LICENSE.txt", "ffmpeg"}, true},
      {"licence missing fails after ffmpeg was installed",
       [](DownloadFixture& f) { f.release.serve("linux-x64.LICENSE", "", FakeRelease::Mode::Missing); },
       "failed to download FFmpeg license notice: HTTP 404: Not Found", {"ffmpeg", "ffprobe"}, true},
      {"bin folder cannot be made",
       [](DownloadFixture& f) {
         // A regular file where the parent folder should be makes mkdir fail whatever the user's
         // permissions.
         test::FFmpegFixture::writeFile(f.root.str("file"), "x", 0644);
         f.settings.downloadDir = f.root.str("file/bin");
         // downloadFolder() and the path check read this field, so it has to follow the changed
         // setting.
         f.downloads = f.settings.downloadDir;
       },
       "failed to create bin directory: mkdir " , {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadFixture f;
    c.arrange(f);
    auto service = f.make();
    auto result = service->DownloadFFmpeg();
    std::string error = c.error;
    // The server's address is known only once the fixture runs, so it is filled in here; 6 is the
    // length of "{base}".
    if (auto at = error.find("{base}"); at != std::string::npos) error.replace(at, 6, f.settings.downloadBase);
    if (error.empty()) {
      EXPECT_TRUE(result) << result.error().message;
    } else {
      ASSERT_FALSE(result);
      // Only the start is compared, because some cases leave out the variable rest, such as the
      // path after "mkdir ".
      EXPECT_TRUE(result.error().message.starts_with(error)) << result.error().message;
    }
    EXPECT_EQ(f.downloadFolder(), c.left);  // never a ".tmp", never an unverified program
    EXPECT_EQ(service->FFmpegPath(), c.ffmpegRecorded ? f.downloads + "/ffmpeg" : "");
  }
}

// Descriptors of this process open on `target`.
int descriptorsOn(const std::string& target) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    // A descriptor may be gone by the time its link is read; the error code overload then gives an
    // empty path instead of throwing.
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) == target) ++count;
  }
  return count;
}

// fsync refuses a character device: a temporary name that leads to /dev/null makes the
// flush fail after every write succeeded.
TEST(FFmpegDownload, AFailingFlushStillClosesTheTemporaryFile) {
  DownloadFixture f;
  fs::create_directories(f.downloads);
  fs::create_symlink("/dev/null", f.downloads + "/ffmpeg.tmp");
  auto service = f.make();
  // The test process may already have /dev/null open, for instance as its standard input, so the
  // count is compared with this one and not with zero.
  int before = descriptorsOn("/dev/null");
  auto result = service->DownloadFFmpeg();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "failed to download ffmpeg: sync " + f.downloads + "/ffmpeg.tmp: invalid argument");
  EXPECT_EQ(descriptorsOn("/dev/null"), before) << "the temporary file's descriptor leaked";
  // The folder listing would include the symlink itself, so an empty one shows that the temporary
  // name was removed as well.
  EXPECT_EQ(f.downloadFolder(), std::vector<std::string>{});
}

TEST(FFmpegDownload, ProgressIsThrottledAndASecondDownloadIsRefused) {
  DownloadFixture f;
  // 1 MiB in chunks of 8192 bytes is 128 chunks, at least 1.28 s with the 10 ms pauses.
  std::string big(1u << 20, 'z');  // 128 slow chunks: well over a second
  f.settings.ffmpegSha256 = sha256Hex(big);
  f.release.serve("ffmpeg-linux-x64", big, FakeRelease::Mode::Slow);
  auto service = f.make();
  Result<void> second;
  // Starts its call 200 ms into the slow transfer. Declared after `service` and `second`, the
  // thread is joined before either is destroyed, even if an assertion returns early.
  std::jthread other([&] {
    std::this_thread::sleep_for(200ms);
    second = service->DownloadFFmpeg();
  });
  ASSERT_TRUE(service->DownloadFFmpeg());
  other.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "an FFmpeg download is already running");

  std::vector<test::RecordedEvent> ffmpegProgress;
  for (const auto& e : f.sink->named("ffmpeg:download-progress")) {
    // The ffprobe and licence downloads send the same event; their totals differ, which keeps them
    // out of the spacing check.
    if (e.payload["total"] == static_cast<long long>(big.size())) ffmpegProgress.push_back(e);
  }
  ASSERT_GE(ffmpegProgress.size(), 5u);
  // Events at least 95 ms apart allow about 14 in 1.28 s; the bound leaves room for a slower
  // machine.
  EXPECT_LT(ffmpegProgress.size(), 40u);  // far fewer than the chunks
  for (size_t i = 1; i < ffmpegProgress.size(); ++i) {
    EXPECT_GE(ffmpegProgress[i].at - ffmpegProgress[i - 1].at, 95ms);
    EXPECT_GT(ffmpegProgress[i].payload["downloaded"], ffmpegProgress[i - 1].payload["downloaded"]);
  }
  EXPECT_LE(ffmpegProgress.back().payload["percent"].get<double>(), 100.0);
}

// After a download, a detection finds the downloaded program in the download folder.
TEST(FFmpegDownload, RedetectFindsTheDownloadedProgram) {
  DownloadFixture f;
  // The script lists mpeg4 as its one encoder, so the encoder checked at the end shows that this
  // very program was run. The doubled backslash leaves the newline escape for the shell's printf.
  std::string listing = "#!/bin/sh\nprintf ' V..... mpeg4 x\\n'\n";
  f.settings.ffmpegSha256 = sha256Hex(listing);
  f.release.serve("ffmpeg-linux-x64", listing);
  auto service = f.make();
  ASSERT_TRUE(service->startup());
  f.awaitDetection(*service);
  ASSERT_EQ(service->status().state, "missing");
  ASSERT_TRUE(service->DownloadFFmpeg());
  // The download does not update the state by itself, so it takes a new detection to get from
  // "missing" to "ready".
  ASSERT_TRUE(service->Redetect());
  f.awaitDetection(*service);
  EXPECT_EQ(service->status().state, "ready");
  EXPECT_EQ(service->status().ffmpegPath, f.downloads + "/ffmpeg");
  EXPECT_EQ(ffmpeg::currentEncoder(), ffmpeg::VideoEncoder::Mpeg4);
}

}  // namespace
}  // namespace kx
