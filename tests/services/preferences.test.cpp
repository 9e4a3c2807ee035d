/*
 * Drives the preferences service against a real file in a temporary directory, checking both what
 * callers read and the exact text left on disk. The constructor only builds the service: startup()
 * loads the file, the setters save at once, shutdown() saves once more, and restart() stands in
 * for the next run on the same directory. GetOmniSettings() replaces unusable stored values with
 * defaults as it answers, while GetPreferences() and the file keep them as stored, so many checks
 * compare the two. Calls go straight to the service or by name through the method table, which
 * adds the JSON decoding of arguments.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "services/preferences_fixture.h"
#include "support/file_io.h"
#include "core/version.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// GoogleTest constructs a new object for each test, so a data directory, service and method table
// are never shared between tests.
class PreferencesFile : public ::testing::Test, public test::PreferencesFixture {
 protected:
  // Files the save left beside the preferences file other than itself.
  std::vector<std::string> strayFiles() const {
    // Call this only once the folder exists, because directory_iterator throws on a missing one.
    // It picks up leftover temporary files as well as kept copies of broken files, in no
    // particular order.
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (entry.path().filename() != "preferences.json") stray.push_back(entry.path().filename().string());
    }
    return stray;
  }
};

mode_t modeOf(const fs::path& path) {
  // Zeroed first, so that a failed stat() yields mode 0 and the comparison fails instead of
  // reading indeterminate memory.
  struct stat st{};
  stat(path.c_str(), &st);
  // Drops the file type bits: a regular file's 0100600 becomes 0600.
  return st.st_mode & 0777;
}

TEST_F(PreferencesFile, FirstRunUsesDefaultsAndWritesNothingUntilShutdown) {
  test::CapturedStderr err;
  ASSERT_TRUE(prefs().startup());
  EXPECT_NE(err.finish().find("[Prefs] No preferences file found, using defaults\n"), std::string::npos);

  auto omni = call("GetOmniSettings");
  ASSERT_TRUE(omni);
  // The getter answers 10 for the duration although the record holds 0, as the saved file below
  // shows. The text comparison also pins the order of the keys.
  EXPECT_EQ(dumpJson(*omni),
            R"({"defaultAspectRatio":"9:16","defaultDuration":10,"avatarEnabled":false,)"
            R"("avatarRefImagePath":"","avatarRefAudioPath":""})");
  EXPECT_FALSE(fs::exists(folder())) << "nothing is written before a change or shutdown";

  // Shutdown saves even though nothing was changed. Comparing the whole text pins the key order,
  // the two-space indent, the missing final newline and null for a recent list that was never set.
  prefs().shutdown();
  EXPECT_EQ(readFile(),
            "{\n"
            "  \"lastExportDir\": \"\",\n"
            "  \"defaultQuality\": \"high\",\n"
            "  \"defaultVolume\": 1.1,\n"
            "  \"recentFiles\": null,\n"
            "  \"windowWidth\": 1100,\n"
            "  \"windowHeight\": 750,\n"
            "  \"omni\": {\n"
            "    \"defaultAspectRatio\": \"\",\n"
            "    \"defaultDuration\": 0,\n"
            "    \"avatarEnabled\": false,\n"
            "    \"avatarRefImagePath\": \"\",\n"
            "    \"avatarRefAudioPath\": \"\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(folder().parent_path()), 0700u) << "missing parents are created private too";
  EXPECT_TRUE(strayFiles().empty());
}

// The value in the file next to the value GetOmniSettings() should give for it.
struct StoredOmni {
  long long duration;
  long long reads;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would print the parameter's raw bytes.
void PrintTo(const StoredOmni& stored, std::ostream* out) { *out << "duration " << stored.duration; }

class StoredOmniDuration : public PreferencesFile, public ::testing::WithParamInterface<StoredOmni> {};

// Written by a release that kept the Omni settings in flat keys, read back after the
// save that nested them.
TEST_P(StoredOmniDuration, ReadsWithDefaultsWhileTheFileKeepsWhatWasStored) {
  // The doubled braces are fmt's escape for literal ones; a duration of 11 gives
  // "omniDefaultDuration":11 inside a plain object.
  writeFile(fmt::format(R"({{"omniDefaultAspectRatio":"","omniDefaultDuration":{}}})", GetParam().duration));
  // Run 0 reads the flat keys and its shutdown writes the nested form; run 1 reads that nested
  // form and must give the same answers.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(prefs().startup());
    auto omni = prefs().GetOmniSettings();
    ASSERT_TRUE(omni);
    EXPECT_EQ(omni->defaultDuration, GetParam().reads) << "run " << run;
    EXPECT_EQ(omni->defaultAspectRatio, "9:16");
    prefs().shutdown();
    // The default is applied on reading only: a stored 11 reads as 10, yet 11 is what goes back to
    // the file.
    EXPECT_EQ(fileJson()["omni"]["defaultDuration"], GetParam().duration);
    EXPECT_EQ(fileJson()["omni"]["defaultAspectRatio"], "");
    EXPECT_FALSE(fileJson().contains("omniDefaultDuration"));
    // A new service has nothing in memory, so the second run depends on the file alone.
    restart();
  }
}

// 1 and 10 are the accepted ends; 0 and 11 lie just outside. That -3 reads as 10 and not 1 shows
// that a value out of range is replaced by the default, not clamped to the nearer end.
INSTANTIATE_TEST_SUITE_P(OneToTen, StoredOmniDuration,
                         ::testing::Values(StoredOmni{0, 10}, StoredOmni{11, 10}, StoredOmni{-3, 10}, StoredOmni{1, 1},
                                           StoredOmni{10, 10}));

TEST_F(PreferencesFile, SetOmniSettingsStoresAsGivenAndSavesAtOnce) {
  ASSERT_TRUE(prefs().startup());
  // Arguments travel as a JSON array with one element per parameter, hence the brackets around the
  // settings object.
  auto set = call("SetOmniSettings", Json::parse(R"([{"defaultAspectRatio":"1:1","defaultDuration":25,
      "avatarEnabled":true,"avatarRefImagePath":"/a/face.png","avatarRefAudioPath":"/a/voice.wav"}])"));
  ASSERT_TRUE(set) << set.error().message;
  // Read without a shutdown in between, so only the setter itself can have written the file.
  Json stored = fileJson()["omni"];
  EXPECT_EQ(stored["defaultDuration"], 25);
  EXPECT_EQ(stored["defaultAspectRatio"], "1:1");
  EXPECT_EQ(stored["avatarEnabled"], true);
  EXPECT_EQ(stored["avatarRefImagePath"], "/a/face.png");
  EXPECT_EQ(stored["avatarRefAudioPath"], "/a/voice.wav");
  // The 25 that was accepted and stored still reads as 10, being above the range.
  EXPECT_EQ(prefs().GetOmniSettings()->defaultDuration, 10);
}

TEST_F(PreferencesFile, RecentFilesAreNewestFirstWithoutDuplicatesAndAtMostTwenty) {
  writeFile(R"({"recentFiles":["/a","/b","/c"]})");
  ASSERT_TRUE(prefs().startup());
  // Adding a path already in the list moves it to the front, so the length stays at three.
  ASSERT_TRUE(call("AddRecentFile", Json::array({"/c"})));
  EXPECT_EQ(fileJson()["recentFiles"], Json::parse(R"(["/c","/a","/b"])")) << "saved at once";

  // Three paths plus 18 new ones make 21, so /new18 pushes out /b and leaves /c and /a at the end.
  // /new19 then pushes out /a, which makes /c the last.
  for (int i = 1; i <= 18; ++i) ASSERT_TRUE(prefs().AddRecentFile(fmt::format("/new{}", i)));
  EXPECT_EQ(prefs().GetPreferences()->recentFiles->size(), 20u);
  ASSERT_TRUE(prefs().AddRecentFile("/new19"));
  auto recent = fileJson()["recentFiles"];
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent.front(), "/new19");
  EXPECT_EQ(recent.back(), "/c") << "the 21st distinct path pushed out the oldest, /b";
}

// Files the service cannot use: start-up goes on with defaults, says why in the log, and
// the next save replaces the file with a valid one, after keeping what the broken one
// held as "preferences.json.corrupt.<seconds>" (what a hand edit broke, keys included).
struct BadFile {
  // Becomes part of the test's name through the generator below, so it may hold only letters,
  // digits and underscores.
  const char* name;
  // Made when the test runs: every test process registers these values, and one of them
  // is 2 MiB.
  std::string (*text)();
  // The text expected directly after the "Failed to parse preferences: " prefix; it may be just
  // the beginning of the message.
  std::string logged;
  bool kept = true;  // past the size limit it was never a preferences file
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class UnusableFile : public PreferencesFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnusableFile, IsLoggedAndReplacedAtShutdown) {
  const std::string text = GetParam().text();
  writeFile(text);
  test::CapturedStderr err;
  ASSERT_TRUE(prefs().startup());
  std::string log = err.finish();
  EXPECT_NE(log.find("[Prefs] Failed to parse preferences: " + GetParam().logged), std::string::npos) << log;
  EXPECT_EQ(prefs().GetPreferences()->windowWidth, 1100) << "a value the file got wrong keeps its default";

  prefs().shutdown();
  Json rewritten = fileJson();
  EXPECT_EQ(rewritten["windowWidth"], 1100);
  // One bad field doesn't discard its neighbours: WrongTypes has a valid "fast" beside the bad
  // width, and it survives. The other cases fall back to "high".
  EXPECT_EQ(rewritten["defaultQuality"], text.find("\"fast\"") != std::string::npos ? "fast" : "high");

  auto copies = strayFiles();
  ASSERT_EQ(copies.size(), GetParam().kept ? 1u : 0u);
  // Without a kept copy, copies[0] below would be out of range.
  if (!GetParam().kept) return;
  EXPECT_TRUE(copies[0].starts_with("preferences.json.corrupt.")) << copies[0];
  EXPECT_EQ(test::readAll((folder() / copies[0]).string()), text);
  EXPECT_EQ(modeOf(folder() / copies[0]), 0600u);
  EXPECT_NE(log.find("[Prefs] Kept the unreadable file as " + (folder() / copies[0]).string()), std::string::npos);
}

// The NotJson text is 17 characters long, so the parser reports column 18, just past its end.
// WrongTypes expects both complaints in one message, with recentFiles first although the file
// names windowWidth first. Huge holds 2 << 20 = 2097152 filler characters, twice the limit.
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableFile,
    ::testing::Values(
        BadFile{"NotJson", [] { return std::string("{\"windowWidth\": 5"); },
                "parse error at line 1, column 18: syntax error while parsing object"},
        BadFile{"NotAnObject", [] { return std::string("[1, 2]"); }, "expected an object, got array"},
        BadFile{"WrongTypes",
                [] { return std::string(R"({"windowWidth":"wide","defaultQuality":"fast","recentFiles":[1]})"); },
                R"("recentFiles": expected a list of strings, got array; "windowWidth": expected an integer, got string)"},
        BadFile{"FractionalInteger", [] { return std::string(R"({"windowWidth":1100.5})"); },
                R"("windowWidth": expected an integer, got number)"},
        BadFile{"Huge", [] { return "{\"lastExportDir\":\"" + std::string(2 << 20, 'x') + "\"}"; },
                "the file is larger than 1048576 bytes", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither may be read as the file, nor hold the start: a FIFO nobody writes would make a
// blocking open wait for ever.
TEST_F(PreferencesFile, FileThatIsAFolderOrAFifoStopsTheStart) {
  // mkfifo() doesn't create parent folders, so the folder has to be there first.
  fs::create_directories(folder());
  // The steps are stored as functions because both need the same path: each runs in its own pass,
  // after the previous obstacle was removed.
  for (const auto& [make, refusal] : std::vector<std::pair<std::function<void()>, std::string>>{
           {[&] { fs::create_directories(file()); }, "read " + file() + ": is a directory"},
           {[&] { ::mkfifo(file().c_str(), 0600); }, "read " + file() + ": not a regular file"}}) {
    make();
    auto started = prefs().startup();
    // Unlike a file with bad contents, which gives way to defaults, this is an error the caller
    // receives.
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, refusal);
    fs::remove_all(file());
  }
}

TEST_F(PreferencesFile, FailedSaveReportsAndLeavesNoHalfWrittenFile) {
  ASSERT_TRUE(prefs().startup());
  // Placed after startup(), which would itself refuse a folder at this path.
  fs::create_directories(file() + "/occupied");  // a rename can never replace this
  OmniSettings settings;
  settings.defaultAspectRatio = "16:9";
  auto set = prefs().SetOmniSettings(settings);
  ASSERT_FALSE(set);
  // The failure has to come from the rename, after the temporary file was created beside the
  // target. The random end of its name is left out of the comparison.
  EXPECT_TRUE(set.error().message.starts_with("rename " + folder().string() + "/.preferences.json.tmp-"))
      << set.error().message;
  fs::remove_all(file());
  EXPECT_TRUE(strayFiles().empty());

  test::CapturedStderr err;
  // The same obstacle again, this time for the save at shutdown, whose failure is looked for in
  // the log.
  fs::create_directories(file() + "/occupied");
  prefs().shutdown();
  EXPECT_NE(err.finish().find("[Prefs] Failed to save preferences: rename "), std::string::npos);
}

TEST_F(PreferencesFile, RecordRoundTripsThroughThePageInItsOrderAndNeverCarriesKeys) {
  ASSERT_TRUE(prefs().startup());
  // Fields left out take their defaults, so windowWidth comes back as 1100; the unknown field and
  // both keys are dropped without an error.
  auto saved = call("SavePreferences", Json::parse(R"([{"windowHeight":900,"recentFiles":["/v.mp4"],
      "googleApiKey":"g-secret","runwayApiKey":"r-secret","lastExportDir":"/out","unknown":1}])"));
  ASSERT_TRUE(saved) << saved.error().message;
  auto record = call("GetPreferences");
  ASSERT_TRUE(record);
  EXPECT_EQ(dumpJson(*record),
            R"({"lastExportDir":"/out","defaultQuality":"high","defaultVolume":1.1,"recentFiles":["/v.mp4"],)"
            R"("windowWidth":1100,"windowHeight":900,"omni":{"defaultAspectRatio":"","defaultDuration":0,)"
            R"("avatarEnabled":false,"avatarRefImagePath":"","avatarRefAudioPath":""}})");
  EXPECT_EQ(readFile().find("secret"), std::string::npos);

  // A wrong type that startup() would tolerate in the file is refused here while the arguments are
  // decoded, so nothing is saved and the width stays 1100.
  auto wrong = call("SavePreferences", Json::parse(R"([{"windowWidth":"wide"}])"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message,
            R"(invalid arguments for PreferencesService.SavePreferences: argument 1: "windowWidth": expected an integer, got string)");
  EXPECT_EQ(fileJson()["windowWidth"], 1100);
}

TEST_F(PreferencesFile, VersionIsTheBuildsVersion) {
  auto version = call("GetVersion");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, versionString());
  // The literal has to be changed together with the build's version.
  EXPECT_EQ(versionString(), "0.4.39");
}

}  // namespace
}  // namespace kx
