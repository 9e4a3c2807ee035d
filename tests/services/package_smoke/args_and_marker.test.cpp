#include <gtest/gtest.h>

#include <vector>

#include "services/package_smoke/args.h"
#include "services/package_smoke/marker.h"
#include "core/version.h"

namespace kx::smoke {
namespace {

struct ArgsCase {
  std::vector<const char*> args;  // after the program name
  std::string marker;
};

TEST(PackageSmokeArgs, FirstMatchingFormWins) {
  const std::vector<ArgsCase> cases = {
      {{}, ""},
      {{"--package-smoke", "/tmp/m.json"}, "/tmp/m.json"},
      {{"--package-smoke=/tmp/m.json"}, "/tmp/m.json"},
      {{"--verbose", "--package-smoke", "m.json"}, "m.json"},
      {{"--package-smoke=/a", "--package-smoke", "/b"}, "/a"},
      {{"--package-smoke", "/a", "--package-smoke=/b"}, "/a"},
      // The value after the flag is taken as it stands, whatever it looks like.
      {{"--package-smoke", "--package-smoke=/b"}, "--package-smoke=/b"},
      {{"--package-smoke"}, ""},
      {{"--other", "--package-smoke"}, ""},
      {{"--package-smokes=/a"}, ""},
      {{"--package-smoke-x", "/a"}, ""},
      {{"package-smoke=/a"}, ""},
      // Matched with nothing attached: the first match wins, and it turns the test off.
      {{"--package-smoke=", "--package-smoke", "/b"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"kadrilux"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(markerFromArgs(static_cast<int>(argv.size()), argv.data()), c.marker) << shown;
  }
}

TEST(PackageSmokeMarker, KeysSortedTwoSpaceIndentFinalLineFeed) {
  auto passed = initialFindings();
  passed.executable = "/opt/kadrilux/kadrilux";
  passed.ffmpeg_path = "/opt/kadrilux/ffmpeg";
  passed.ffprobe_path = "/opt/kadrilux/ffprobe";
  passed.encoder = "libx264";
  passed.ffmpeg_is_packaged = true;
  passed.ffmpeg_version = "ffmpeg version 5.1.6-0+deb12u1";
  passed.encoded_bytes = 12345;
  passed.encoded_codec = "h264";
  passed.ok = true;
  EXPECT_EQ(encodeMarker(passed), "{\n"
                                  "  \"arch\": \"amd64\",\n"
                                  "  \"encoded_bytes\": 12345,\n"
                                  "  \"encoded_codec\": \"h264\",\n"
                                  "  \"encoder\": \"libx264\",\n"
                                  "  \"executable\": \"/opt/kadrilux/kadrilux\",\n"
                                  "  \"ffmpeg_is_packaged\": true,\n"
                                  "  \"ffmpeg_path\": \"/opt/kadrilux/ffmpeg\",\n"
                                  "  \"ffmpeg_version\": \"ffmpeg version 5.1.6-0+deb12u1\",\n"
                                  "  \"ffprobe_path\": \"/opt/kadrilux/ffprobe\",\n"
                                  "  \"ok\": true,\n"
                                  "  \"os\": \"linux\",\n"
                                  "  \"version\": \"" +
                                      versionString() + "\"\n}\n");
}

TEST(PackageSmokeMarker, StepsNotReachedLeaveTheirKeysOut) {
  auto failed = initialFindings();
  failed.version = "1.2.3";
  failed.error = "ffmpeg detection did not finish: deadline exceeded";
  EXPECT_EQ(encodeMarker(failed), "{\n"
                                  "  \"arch\": \"amd64\",\n"
                                  "  \"error\": \"ffmpeg detection did not finish: deadline exceeded\",\n"
                                  "  \"ok\": false,\n"
                                  "  \"os\": \"linux\",\n"
                                  "  \"version\": \"1.2.3\"\n}\n");
}

// A program folder whose name is not UTF-8 cannot be written as JSON text; the marker
// says so rather than reporting a changed path.
TEST(PackageSmokeMarker, UnencodableFindingsGiveTheFallbackLine) {
  auto findings = initialFindings();
  findings.executable = "/opt/\xff\xfe/kadrilux";
  findings.ok = true;
  EXPECT_EQ(encodeMarker(findings), "{\"ok\":false,\"error\":\"marker could not be encoded\"}\n");
}

}  // namespace
}  // namespace kx::smoke
