/*
 * Runs real exports through the video service and checks what they leave behind: the published
 * file, its provenance record, the progress events and the contents of the folder. Each test makes
 * its own media with ffmpeg, calls the service and then examines the result with ffprobe or the
 * recorded events. Tests that stop an export run it on a second thread and first wait for a
 * visible sign, a progress event or a staging folder, so that the stop arrives in the intended
 * phase. The last test needs no export: it feeds log lines straight to the class that picks the
 * line quoted in an error.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "core/files.h"
#include "core/text.h"
#include "services/provenance/receipt.h"
#include "services/video/job.h"
#include "services/video/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The four-letter types of an MP4's top-level boxes, in file order.
std::vector<std::string> topLevelBoxes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> types;
  // A box starts with a 4-byte big-endian size and a 4-byte type. The size includes these 8 bytes,
  // so a box of size 32 has 24 left to skip. The loop ends when a full header can no longer be
  // read.
  for (unsigned char head[8]; in.read(reinterpret_cast<char*>(head), 8);) {
    // The first byte is widened before the shift, since a value of 128 or more shifted by 24 does
    // not fit a signed int. The other three bytes stay small enough.
    uint64_t size = (uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    types.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    uint64_t skip = size - 8;
    if (size == 1) {  // a 64-bit size follows the type
      unsigned char large[8];
      in.read(reinterpret_cast<char*>(large), 8);
      // The 1 was only a marker and must be cleared before the real size is built up byte by byte.
      // Here 16 header bytes have been read, not 8.
      size = 0;
      for (unsigned char b : large) size = size << 8 | b;
      skip = size - 16;
    }
    // For a size of 0 the subtraction above has wrapped to a huge number, so the loop must leave
    // before the seek. The type is already recorded by then.
    if (size == 0) break;  // runs to the end of the file
    in.seekg(static_cast<std::streamoff>(skip), std::ios::cur);
  }
  return types;
}

// Zero crossings per second of the file's sound, mixed to mono at 8 kHz: twice its pitch.
double crossingsPerSecond(const std::string& path) {
  std::string raw;
  test::runProgram({"ffmpeg", "-v", "quiet", "-i", path, "-ac", "1", "-ar", "8000", "-f", "s16le", "pipe:1"}, &raw);
  size_t n = raw.size() / 2, crossings = 0;
  // Joins two little-endian bytes into one signed sample. The low byte goes through uint8_t
  // because a negative char would be sign-extended, and its set upper bits would overwrite the
  // high byte.
  auto at = [&](size_t i) { return static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (raw[2 * i + 1] << 8)); };
  // Starts at 1 because each sample is compared with the one before it. Three seconds of a 300 Hz
  // tone are 24000 samples with about 1800 sign changes, hence 1800 / 3 = 600 per second.
  for (size_t i = 1; i < n; ++i) crossings += (at(i - 1) < 0) != (at(i) < 0);
  // When ffmpeg delivers no sound, n is 0 and the division is avoided.
  return n ? static_cast<double>(crossings) / (static_cast<double>(n) / 8000) : 0;
}

// Polls every 20 ms on the calling thread and gives up with false after the limit. The steady
// clock keeps changes of the system time from shortening or stretching the wait.
template <typename Predicate>
bool waitUntil(Predicate ready, std::chrono::seconds limit = 60s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// GoogleTest creates a new object for each test, so every test has its own service, event record
// and temporary folder, and a job slot or a shutdown in one test cannot affect another.
class ExportJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names with spaces, quotes, "%" and non-ASCII letters travel everywhere unchanged.
    folder = fx.root.str("Übung \"final\" 100%");
    fs::create_directories(folder);
  }

  // Asks the sink anew on every call, so a test can poll it while an export is running on another
  // thread.
  std::vector<test::RecordedEvent> progress() const { return fx.sink->named("video:progress"); }
  // What a folder holds besides `expected` (staging folders and sidecars included).
  static std::set<std::string> extra(const std::string& dir, std::set<std::string> expected) {
    std::set<std::string> names = test::entriesOf(dir);
    // Erasing a name that is not in the folder does nothing, so the result shows surplus entries
    // only and does not tell that an expected file is absent.
    for (const auto& e : expected) names.erase(e);
    return names;
  }

  test::VideoFixture fx;
  std::string folder;
};

TEST_F(ExportJobTest, ImageToVideoPublishesAnEvenH264AacFileWithItsRecord) {
  std::string image = folder + "/cover 641×359.png", audio = folder + "/tön 'a'.mp3";
  test::makePicture(image, 641, 359);
  test::makeSine(audio, 5);
  std::string output = folder + "//vidéo 1.mp4";  // returned as given, not cleaned
  auto made = fx.service->MakeVideoFromImage({.imagePath = image, .audioPath = audio, .outputPath = output,
                                              .audioStart = 1, .audioEnd = 4, .cropX = 20, .cropY = 10,
                                              .cropW = 401, .cropH = 299, .quality = "fast"});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, output);

  Json info = test::probe(output);
  // Must hold before the two lines below index the streams. They choose by codec_type, so the
  // order of the streams in the file does not matter.
  ASSERT_EQ(info["streams"].size(), 2u) << info.dump();
  const Json& video = info["streams"][0]["codec_type"] == "video" ? info["streams"][0] : info["streams"][1];
  const Json& sound = info["streams"][0]["codec_type"] == "audio" ? info["streams"][0] : info["streams"][1];
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], 402) << "the 401-wide crop is padded to even";
  EXPECT_EQ(video["height"], 300);
  EXPECT_EQ(sound["codec_name"], "aac");
  EXPECT_EQ(sound["channels"], 2);
  EXPECT_EQ(sound["sample_rate"], "44100");
  // The sound is trimmed to 4 - 1 = 3 seconds. One frame at 25 per second lasts 0.04 s, and the
  // tiny addition absorbs floating-point rounding.
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 3.0, 0.04 + 1e-9) << "3 s ± one frame";
  EXPECT_TRUE(info["format"]["tags"].contains("kadrilux_provenance")) << info["format"].dump();

  auto boxes = topLevelBoxes(output);
  auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_TRUE(moov != boxes.end() && mdat != boxes.end());
  EXPECT_LT(moov, mdat) << "moov before mdat, so playback starts before the download ends";

  auto receipt = provenance::parseReceipt(*readFile(provenance::recordFileOf(output)), output);
  ASSERT_TRUE(receipt) << receipt.error().message;
  ASSERT_EQ(receipt->sources.size(), 2u);
  EXPECT_EQ(receipt->sources[0].file, "source-1.mp3") << "the audio is the first input";
  // The hash is compared with that of the user's own file, so the record must describe the input
  // exactly as it was given. The name in the record is a numbered one that keeps only the
  // extension.
  EXPECT_EQ(receipt->sources[0].sha256, test::sha256sum(audio));
  EXPECT_EQ(receipt->sources[1].file, "source-2.png");
  EXPECT_EQ(receipt->sources[1].sha256, test::sha256sum(image));
  EXPECT_EQ(receipt->output_sha256, test::sha256sum(output));
  EXPECT_EQ(extra(folder, {"cover 641×359.png", "tön 'a'.mp3", "vidéo 1.mp4"}),
            (std::set<std::string>{"vidéo 1.mp4.provenance", "vidéo 1.mp4.provenance.json"}));

  auto events = progress();
  ASSERT_GE(events.size(), 2u);
  // Starts below 0 so that a first event with 0 percent passes the comparison.
  double last = -1;
  // Leaves out the last event, which is the closing one and has no totalTime. Running events stop
  // at 99, so 100 is seen only together with done.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    const auto& p = events[i].payload;
    EXPECT_FALSE(p["done"].get<bool>());
    EXPECT_EQ(p["totalTime"], 3.0);
    EXPECT_GE(p["percent"].get<double>(), last) << "progress only rises";
    EXPECT_LE(p["percent"].get<double>(), 99);
    last = p["percent"].get<double>();
  }
  EXPECT_GT(last, 0);
  EXPECT_EQ(events.back().payload, (OrderedJson{{"percent", 100}, {"done", true}}));
}

TEST_F(ExportJobTest, ReplaceAudioKeepsThePictureAndTakesTheNewSound) {
  std::string clip = folder + "/clip.mp4", voice = folder + "/voice.wav", output = folder + "/replaced.mp4";
  test::makeClip(clip, 6);  // its own sound is 1 kHz
  test::makeSine(voice, 10, 300);
  // The video span 4 - 1 = 3 is shorter than the 10 seconds of sound, so the output lasts 3
  // seconds.
  auto made = fx.service->ReplaceVideoAudio({.videoPath = clip, .audioPath = voice, .outputPath = output,
                                             .audioStart = 0, .audioEnd = 10, .videoStart = 1, .videoEnd = 4,
                                             .volume = 1, .quality = "medium"});
  ASSERT_TRUE(made) << made.error().message;
  Json info = test::probe(output);
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 3.0, 0.05);
  // The clip's own 1 kHz tone would give about 2000 crossings, far outside the tolerance of 30.
  EXPECT_NEAR(crossingsPerSecond(output), 600, 30) << "300 Hz, not the clip's own 1 kHz";
  auto receipt = provenance::parseReceipt(*readFile(provenance::recordFileOf(output)), output);
  ASSERT_TRUE(receipt && receipt->sources.size() == 2);
  EXPECT_EQ(receipt->sources[0].file, "source-1.mp4") << "the video is the first input";
  EXPECT_EQ(receipt->sources[1].file, "source-2.wav");
  EXPECT_EQ(progress().back().payload["done"], true);
}

TEST_F(ExportJobTest, ReplaceAudioProgressRunsAgainstTheTrimmedSound) {
  std::string clip = folder + "/clip.mp4", voice = folder + "/voice.wav", output = folder + "/short.mp4";
  test::makeClip(clip, 6);
  test::makeSine(voice, 4, 300);
  // A negative start trims nothing: the sound runs from 0 to 2, so "-t" is 2 s.
  auto made = fx.service->ReplaceVideoAudio({.videoPath = clip, .audioPath = voice, .outputPath = output,
                                             .audioStart = -1, .audioEnd = 2, .quality = "fast"});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_NEAR(std::stod(test::probe(output)["format"]["duration"].get<std::string>()), 2.0, 0.1);
  auto events = progress();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().payload["totalTime"], 2.0) << "the output's length, not the video's 6 s";
  // The second to last event is the last one sent while ffmpeg ran. Measured against the video's 6
  // seconds, an output of 2 seconds would end near 33 percent, so more than 50 shows that the
  // shorter total is in use.
  EXPECT_GT(events[events.size() - 2].payload["percent"].get<double>(), 50) << "the bar does not stall";
}

TEST_F(ExportJobTest, ImageToVideoWithAPercentSequenceInFolderOrName) {
  std::string image = folder + "/pic.png", audio = folder + "/a.wav";
  test::makePicture(image, 64, 64);
  test::makeSine(audio, 1);
  // The staged copy of the picture lies in a folder named after the output, so either
  // "%d" would make ffmpeg look for a numbered sequence.
  for (auto [dir, name] : std::vector<std::pair<std::string, std::string>>{{"out %d", "take.mp4"}, {"out", "take %03d.mp4"}}) {
    SCOPED_TRACE(dir + "/" + name);
    fs::create_directories(fx.root.str(dir));
    std::string output = fx.root.str(dir) + "/" + name;
    auto made = fx.service->MakeVideoFromImage(
        {.imagePath = image, .audioPath = audio, .outputPath = output, .audioEnd = 1, .quality = "fast"});
    ASSERT_TRUE(made) << made.error().message;
    Json info = test::probe(output);
    ASSERT_EQ(info["streams"].size(), 2u) << info.dump();
    const Json& video = info["streams"][0]["codec_type"] == "video" ? info["streams"][0] : info["streams"][1];
    // Without a crop, and with sides that are already even, the padding leaves the picture at 64 x
    // 64.
    EXPECT_EQ(video["width"], 64);
    EXPECT_EQ(video["height"], 64);
  }
}

TEST_F(ExportJobTest, OneJobAtATimeAndCancellingFreesTheSlot) {
  std::string image = folder + "/big.png", audio = folder + "/long.mp3", output = folder + "/long.mp4";
  test::makePicture(image, 1280, 720);
  // Five minutes of sound keep the export busy long enough to be refused against and then
  // cancelled.
  test::makeSine(audio, 300);
  // The launch policy is needed: a deferred call would start only at get(), and the wait below
  // would never see progress.
  auto running = std::async(std::launch::async, [&] {
    return fx.service->MakeVideoFromImage(
        {.imagePath = image, .audioPath = audio, .outputPath = output, .quality = "high"});
  });
  // A progress event proves that the first export holds the slot. Without this wait the second
  // export could get there first and be the one accepted.
  ASSERT_TRUE(waitUntil([&] { return !progress().empty(); })) << "the first export never reported progress";

  // A separate folder, so that the emptiness check sees only what the refused export did and not
  // the staging of the running one.
  std::string otherFolder = fx.root.str("second");
  fs::create_directories(otherFolder);
  auto refused = fx.service->MakeVideoFromImage(
      {.imagePath = image, .audioPath = audio, .outputPath = otherFolder + "/second.mp4"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "a video job is already in progress");
  EXPECT_TRUE(fs::is_empty(otherFolder)) << "the refused export left its staging behind";

  ASSERT_TRUE(fx.service->CancelJob());
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready) << "cancelling did not stop ffmpeg";
  auto cancelled = running.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "video generation cancelled");
  EXPECT_EQ(extra(folder, {"big.png", "long.mp3"}), std::set<std::string>{}) << "no output, sidecar or staging";
  // A cancelled export must not send the closing event, or the page would take it for finished.
  for (const auto& e : progress()) EXPECT_FALSE(e.payload["done"].get<bool>());

  // The slot is free again.
  std::string shortAudio = folder + "/short.wav";
  test::makeSine(shortAudio, 1);
  auto after = fx.service->MakeVideoFromImage(
      {.imagePath = image, .audioPath = shortAudio, .outputPath = otherFolder + "/after.mp4", .quality = "fast"});
  EXPECT_TRUE(after) << after.error().message;
}

// A Cancel or the shutdown comes while an export is still archiving its sound's large
// evidence, before it holds the slot: the copy stops, ffmpeg never starts and nothing is
// left. Before, the copy ran to its end and a cancelled export then ran anyway.
TEST_F(ExportJobTest, CancelAndShutdownStopAnExportStillStaging) {
  // The order of the cases matters: after a shutdown the service refuses every export, so Cancel
  // has to be tried first.
  struct Case {
    const char* what;
    // The ASSERT inside a stop function returns from that lambda only, and it needs a function
    // that returns void.
    std::function<void()> stop;
  } cases[] = {
      {"Cancel", [&] { ASSERT_TRUE(fx.service->CancelJob()); }},
      {"shutdown", [&] { fx.service->shutdown(); }},
  };
  // The sound's evidence lies in a folder named after the file with ".provenance" added. A large
  // file in there is what makes the staging last.
  std::string image = folder + "/pic.png", audio = folder + "/tone.wav", take = audio + ".provenance/take.raw";
  test::makePicture(image, 64, 64);
  test::makeSine(audio, 5);
  fs::create_directories(audio + ".provenance");
  // The temporary stream creates the file and closes it at once, because resize_file needs an
  // existing one.
  std::ofstream{take};
  fs::resize_file(take, size_t{8} << 30);  // sparse: reading it is quick, writing the copy is not
  // The staging folder lies in the destination folder and is recognised by its prefix. It is the
  // only sign to wait for here, since progress is not reported before ffmpeg runs.
  auto staging = [&] {
    for (const auto& name : test::entriesOf(folder)) {
      if (name.starts_with(".kadrilux-export-")) return true;
    }
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto running = std::async(std::launch::async, [&] {
      return fx.service->MakeVideoFromImage({.imagePath = image, .audioPath = audio, .outputPath = folder + "/out.mp4"});
    });
    ASSERT_TRUE(waitUntil(staging)) << "the export never staged";
    c.stop();
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready) << "the copy did not stop";
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "video generation cancelled");
    // The events of both cases collect in the same sink, so the second pass also confirms that
    // nothing arrived late from the first.
    EXPECT_TRUE(progress().empty()) << "ffmpeg ran after the stop";
    EXPECT_EQ(extra(folder, {"pic.png", "tone.wav", "tone.wav.provenance"}), std::set<std::string>{});
  }
  // After the shutdown every export is refused.
  auto later = fx.service->MakeVideoFromImage({.imagePath = image, .audioPath = audio, .outputPath = folder + "/o.mp4"});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message, "video generation cancelled");
}

TEST_F(ExportJobTest, BadInputsFailClearlyAndWriteNothing) {
  std::string image = folder + "/pic.png", audio = folder + "/a.wav", clip = folder + "/clip.mp4";
  test::makePicture(image, 64, 64);
  test::makeSine(audio, 1);
  test::makeClip(clip, 1);
  std::string notImage = folder + "/notes.png", empty = folder + "/empty.wav", existing = folder + "/taken.mp4";
  // Has a picture's extension but text inside, so the refusal must come from reading the content.
  std::ofstream(notImage) << "not a picture";
  std::ofstream{empty};
  std::ofstream(existing) << "keep me";
  std::string readOnly = fx.root.str("read-only");
  fs::create_directories(readOnly);
  ::chmod(readOnly.c_str(), 0555);
  bool canWriteAnyway = ::access(readOnly.c_str(), W_OK) == 0;  // root ignores the mode
  // Taken after all inputs exist and before any export, so the comparison at the end notices both
  // added and removed entries.
  std::set<std::string> before = test::entriesOf(folder);

  struct Case {
    const char* what;
    std::function<Result<std::string>()> run;
    std::string message;  // exact, or when it ends with "…" a prefix that more text follows
  };
  // Returns a call to be made later, in the loop below. The paths are captured by copy because the
  // parameters are gone by then, and references to them would dangle.
  auto image2video = [&](std::string img, std::string snd, std::string out) {
    return [=, this] { return fx.service->MakeVideoFromImage({.imagePath = img, .audioPath = snd, .outputPath = out}); };
  };
  auto replace = [&](std::string vid, std::string snd, std::string out) {
    return [=, this] { return fx.service->ReplaceVideoAudio({.videoPath = vid, .audioPath = snd, .outputPath = out}); };
  };
  // The messages show which step stops each export: a bad picture is reported by name, a missing
  // sound or a folder in its place fails while the evidence is archived, and an empty sound file
  // gets as far as ffmpeg.
  std::vector<Case> cases{
      {"image is text", image2video(notImage, audio, folder + "/o1.mp4"),
       "cannot read image " + quote(notImage) + ": no picture found"},
      {"image missing", image2video(folder + "/gone.png", audio, folder + "/o2.mp4"),
       "cannot read image " + quote(folder + "/gone.png") + ": the file is no longer there"},
      {"audio empty", image2video(image, empty, folder + "/o3.mp4"), "ffmpeg failed: exit status 1: …"},
      {"audio missing", image2video(image, folder + "/gone.wav", folder + "/o4.mp4"),
       "export evidence failed; destination unchanged: archive input: stat " + folder + "/gone.wav: no such file or directory"},
      {"audio is a folder", image2video(image, folder, folder + "/o5.mp4"),
       "export evidence failed; destination unchanged: provenance input is not a regular file"},
      {"destination exists", image2video(image, audio, existing),
       "export destination already exists; choose a new filename: " + existing},
      {"picture file without sound", replace(clip, image, folder + "/o6.mp4"), "ffmpeg failed: exit status 1: …"},
  };
  // Runs only where the folder's mode really prevents writing; otherwise the export would succeed
  // and the case would fail.
  if (!canWriteAnyway) {
    cases.push_back({"read-only destination folder", image2video(image, audio, readOnly + "/o.mp4"), "…"});
  }
  for (const auto& c : cases) {
    auto result = c.run();
    ASSERT_FALSE(result) << c.what;
    if (c.message.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so its size is subtracted rather than 1. For the
      // read-only case the prefix is empty, and only a message that is not empty is required.
      std::string prefix = c.message.substr(0, c.message.size() - std::string_view("…").size());
      EXPECT_TRUE(result.error().message.starts_with(prefix)) << c.what << ": " << result.error().message;
      EXPECT_GT(result.error().message.size(), prefix.size()) << c.what;
    } else {
      EXPECT_EQ(result.error().message, c.message) << c.what;
    }
  }
  EXPECT_EQ(test::entriesOf(folder), before) << "nothing was written beside the inputs";
  EXPECT_EQ(readFile(existing).value_or(""), "keep me");
  EXPECT_TRUE(fs::is_empty(readOnly));
  ::chmod(readOnly.c_str(), 0755);
  // Would be refused if one of the failed exports had kept the job slot.
  EXPECT_TRUE(fx.service->MakeVideoFromImage({.imagePath = image, .audioPath = audio, .outputPath = folder + "/ok.mp4"}))
      << "the service still works";
}

// A destination on a small file system of its own: the inputs' copies fit, the video does
// not. The message says why in ffmpeg's words, and nothing is left there.
TEST_F(ExportJobTest, ADiskFullExportSaysWhy) {
  std::string disk = fx.root.str("small disk");
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string image = folder + "/pic.png", audio = folder + "/tone.m4a";
  test::makePicture(image, 64, 64);
  // At 24 kbit/s, 120 seconds take about 360 kB, which fits into 2 MB. The export asks for 320
  // kbit/s sound, nominally about 4.8 MB for the same length, which does not.
  test::ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-c:a", "aac", "-b:a", "24k", audio});
  auto made = fx.service->MakeVideoFromImage(
      {.imagePath = image, .audioPath = audio, .outputPath = disk + "/out.mp4", .quality = "fast"});
  // Read before the unmount, after which the path would show the empty folder underneath. The
  // checks wait until both are done, so that a failing one does not leave the file system mounted.
  std::set<std::string> left = test::entriesOf(disk);
  ::umount2(disk.c_str(), MNT_DETACH);
  ASSERT_FALSE(made);
  const std::string prefix = "ffmpeg failed: exit status 1: ";
  EXPECT_TRUE(made.error().message.starts_with(prefix)) << made.error().message;
  EXPECT_NE(made.error().message.find("No space left on device"), std::string::npos) << made.error().message;
  // The quoted line has an upper limit, so a long ffmpeg message cannot make the error grow
  // without bound.
  EXPECT_LE(made.error().message.size(), prefix.size() + kMaxFailureLine);
  EXPECT_EQ(left, std::set<std::string>{});
}

TEST(FailureReason, QuotesTheLineThatSaysWhy) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::optional<std::string> quoted;
  };
  const std::string full = "Error closing file out.mp4: No space left on device";
  // Of the two lines about the full disk the later one is quoted, and the closing "Conversion
  // failed!" is passed over because it gives no cause. Without an error word the last remaining
  // line is taken. In the bounded case the two-byte "é" would end one byte past the limit, so it
  // is dropped whole and kMaxFailureLine - 1 bytes remain.
  const Case cases[] = {
      {"the error, not the statistics after it",
       {"av_interleaved_write_frame(): No space left on device", full, "progress=end", "[aac @ 0x1] Qavg: 65508.234",
        "Conversion failed!"},
       full},
      {"a message without an error word",
       {"Stream map '1:a' matches no streams.", "To ignore this, add a trailing '?' to the map.", "Conversion failed!"},
       "To ignore this, add a trailing '?' to the map."},
      {"progress keys and indented lines never", {"out_time_ms=1000000", "    Last message repeated 47 times", ""},
       std::nullopt},
      {"bounded, never half a character", {std::string(kMaxFailureLine - 1, 'x') + "é"},
       std::string(kMaxFailureLine - 1, 'x')},
  };
  for (const auto& c : cases) {
    // A new object for each case, since it gathers its choice over the lines added to it.
    FailureReason reason;
    for (const auto& line : c.lines) reason.add(line);
    // An empty optional equals only another empty one, so the case without a usable line demands
    // no text at all, not an empty text.
    EXPECT_EQ(reason.text(), c.quoted) << c.what;
  }
}

}  // namespace
}  // namespace kx
