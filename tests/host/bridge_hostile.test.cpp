// Hostile calls through the bridge onto the app's own methods, as the page would make them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "app/wiring.h"
#include "core/bridge.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// Builds the real app and puts a bridge in front of its method table, so a raw message takes the
// whole way from parsing to the reply. The home and temporary folders point into a folder of the
// test's own.
class HostileCalls : public ::testing::Test {
 protected:
  // The members are set up before this body runs, so HOME and TMPDIR already name the test folder
  // when App::build reads its surroundings.
  HostileCalls() {
    auto built = App::build(HostPlatform{});
    // GoogleTest's fatal assertions return from the function and cannot be used in a constructor,
    // so a failed build is thrown.
    if (!built) throw std::runtime_error(built.error().message);
    app = std::move(*built);
    bridge = std::make_unique<Bridge>(app->methods(), workers, [] {});
  }

  // Turns the callback into a plain return value: the promise is filled on whichever thread
  // answers, while the test waits on the future. The callback holds the promise by reference, so
  // it must have run before this function returns.
  Json roundTrip(const std::string& raw) {
    std::promise<std::string> reply;
    bridge->receive(raw, [&](std::string text) { reply.set_value(std::move(text)); });
    auto future = reply.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return Json::parse(future.get());
  }

  // The order of the members matters. The folder must exist before the variables that name it, and
  // destruction runs backwards: the bridge goes before the workers and the app it was built on,
  // and the folder goes last.
  test::TempDir home;
  test::ScopedEnv homeEnv{"HOME", home.str()};
  test::ScopedEnv tmpEnv{"TMPDIR", home.str()};
  std::unique_ptr<App> app;
  WorkerGroup workers;
  std::unique_ptr<Bridge> bridge;
};

// The three parts are pasted in as they are, with no escaping, so a test can send argument text
// that a JSON writer would not produce. Doubled braces are how fmt prints a single one.
std::string call(std::string_view service, std::string_view method, std::string_view args) {
  return fmt::format(R"({{"id":1,"service":"{}","method":"{}","args":{}}})", service, method, args);
}

TEST_F(HostileCalls, AreRefusedWithTheirReason) {
  // A file one byte above what a data address may hold: sparse, so it costs no disk.
  std::string big = home.str("big.png");
  std::ofstream(big).close();
  // 64 << 20 is 67,108,864, the number the refusal prints.
  std::filesystem::resize_file(big, (size_t{64} << 20) + 1);

  struct Case {
    std::string name, message, error;
  };
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string fifo = home.str("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string emptyLists;
  // 33,554,432 / 3 gives 11,184,810 repeats of three bytes, about 32 MB holding far more than
  // 1,048,576 values. The last comma is left open, and the case closes the list with "1]".
  for (size_t i = 0; i < (size_t{32} << 20) / 3; ++i) emptyLists += "[],";
  const std::string longPath = "/" + std::string(size_t{4} << 20, 'p');
  const std::string longName(size_t{4} << 20, 'm');
  const std::string video = "VideoService", prefs = "PreferencesService";
  test::CapturedStderr err;
  for (const auto& c : std::vector<Case>{
           {"arguments nested 100,000 deep", call(video, "GetMediaURL", deep),
            "bridge message is nested deeper than 64 levels"},
           {"NUL then a climb out of the folder", call(video, "GetMediaURL", R"(["/tmp/x/x.png\u0000/../../../.."])"),
            "invalid arguments for VideoService.GetMediaURL: argument 1 contains a NUL character"},
           {"NUL before a picture's extension", call(video, "GetFileDataURL", R"(["/etc/hostname\u0000.png"])"),
            "invalid arguments for VideoService.GetFileDataURL: argument 1 contains a NUL character"},
           {"NUL in a record's path", call(video, "MakeVideoFromImage", R"([{"imagePath":"/a.png\u0000x"}])"),
            "invalid arguments for VideoService.MakeVideoFromImage: argument 1 contains a NUL character"},
           {"boolean duration", call(prefs, "SetOmniSettings", R"([{"defaultDuration":true}])"),
            "invalid arguments for PreferencesService.SetOmniSettings: argument 1: defaultDuration must be an integer"},
           {"1e300 duration", call(prefs, "SetOmniSettings", R"([{"defaultDuration":1e300}])"),
            "invalid arguments for PreferencesService.SetOmniSettings: argument 1: defaultDuration must be an integer"},
           {"crop width past 32 bits", call(video, "MakeVideoFromImage", R"([{"cropW":4294967297}])"),
            "invalid arguments for VideoService.MakeVideoFromImage: argument 1: cropW must be an integer from "
            "-2147483648 to 2147483647"},
           {"fractional crop", call(video, "ReplaceVideoAudio", R"([{"cropH":0.5}])"),
            "invalid arguments for VideoService.ReplaceVideoAudio: argument 1: cropH must be an integer"},
           {"fractional peak count", call(video, "GenerateWaveformData", R"(["/a.mp3",1.5])"),
            "invalid arguments for VideoService.GenerateWaveformData: argument 2 must be an integer"},
           {"boolean peak count", call(video, "GenerateVideoWaveformData", R"(["/a.mp4",true])"),
            "invalid arguments for VideoService.GenerateVideoWaveformData: argument 2 must be an integer"},
           {"2^31 peaks", call(video, "GenerateWaveformData", R"(["/a.mp3",2147483648])"),
            "invalid arguments for VideoService.GenerateWaveformData: argument 2 must be an integer from "
            "-2147483648 to 2147483647"},
           {"20 million peaks", call(video, "GenerateWaveformData", R"(["/a.mp3",20000000])"),
            "too many waveform peaks: 20000000 asked, at most 200000"},
           {"a data address above the limit", call(video, "GetFileDataURL", Json::array({big}).dump()),
            "failed to read file: read " + big + ": file is larger than the limit of 67108864 bytes"},
           {"a device without end", call(video, "GetFileDataURL", R"(["/dev/zero"])"),
            "failed to read file: read /dev/zero: not a regular file"},
           {"a pipe nobody writes", call(video, "GetFileDataURL", Json::array({fifo}).dump()),
            "failed to read file: read " + fifo + ": not a regular file"},
           {"32 MB of empty lists", call(video, "GetMediaURL", "[" + emptyLists + "1]"),
            "bridge message is more than 1048576 values"},
           {"a 4 MB path", call(video, "GetFileDataURL", Json::array({longPath}).dump()),
            "failed to read file: open " + longPath.substr(0, 200) + "...: file name too long"},
           {"a 4 MB method name", call(video, longName, "[]"), "unknown method VideoService." + longName.substr(0, 187) + "..."},
       }) {
    Json reply = roundTrip(c.message);
    EXPECT_EQ(reply["ok"], false) << c.name;
    // Long names are cut at 200 characters in a message. The path keeps its first 200; the method
    // keeps 187, because "VideoService." takes the other 13.
    EXPECT_EQ(reply["error"], c.error) << c.name;
  }
}

// The limits leave room for what the page asks for.
TEST_F(HostileCalls, OrdinaryCallsStillPass) {
  std::string picture = home.str("p.png");
  std::ofstream(picture) << "not really a picture";
  Json reply = roundTrip(call("VideoService", "GetFileDataURL", Json::array({picture}).dump()));
  // The bytes are not a picture, so image/png can only have come from the file name's ending.
  EXPECT_EQ(reply["result"], "data:image/png;base64,bm90IHJlYWxseSBhIHBpY3R1cmU=") << reply.dump();

  reply = roundTrip(call("PreferencesService", "SetOmniSettings", R"([{"defaultDuration":8}])"));
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  // Reads the setting back by a second call, which shows that the first one stored the 8 and did
  // not merely accept it.
  reply = roundTrip(call("PreferencesService", "GetOmniSettings", "[]"));
  EXPECT_EQ(reply["result"]["defaultDuration"], 8) << reply.dump();
}

}  // namespace
}  // namespace kx
