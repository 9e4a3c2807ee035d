/*
 * Checks that API keys live in the desktop's Secret Service and that the preferences file is only
 * a place older keys are collected from. Keys enter through an old file or through the setters,
 * and are then looked for in the service, in a second store object and in the raw file. startup()
 * does the move from file to store, so a file has to be written before it. The last two tests take
 * away the keyring and then the session bus, where startup must still succeed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "services/preferences_fixture.h"
#include "support/keyring_session.h"

namespace kx {
namespace {

// Base classes are constructed before members, so the service object exists before the keyring
// session does; the tests first use keys after both are in place.
class PreferencesKeys : public ::testing::Test, public test::PreferencesFixture {
 protected:
  // Declared ahead of the store so that it is constructed first and destroyed last.
  test::KeyringSession keyring;
  SecretServiceStore store;  // the keyring as another program would see it
};

TEST_F(PreferencesKeys, OlderFilesKeyMovesIntoTheStoreAndOutOfTheFile) {
  writeFile(R"({"googleApiKey":"legacy-google-key","windowWidth":1300})");
  test::CapturedStderr err;
  ASSERT_TRUE(prefs().startup());
  // The log of the move must not quote the key it moves.
  EXPECT_EQ(err.finish().find("legacy-google-key"), std::string::npos);

  EXPECT_EQ(store.Get("google"), "legacy-google-key");
  EXPECT_EQ(prefs().HasAPIKey(), true);
  EXPECT_EQ(prefs().googleAPIKey(), "legacy-google-key");
  // The move rewrites the file during startup, without waiting for shutdown, and keeps the
  // unrelated width of 1300.
  Json rewritten = fileJson();
  EXPECT_FALSE(rewritten.contains("googleApiKey"));
  EXPECT_EQ(rewritten["windowWidth"], 1300);
}

TEST_F(PreferencesKeys, KeyAlreadyInTheStoreWinsOverTheFiles) {
  ASSERT_TRUE(store.Set("runway", "store-runway-key"));
  writeFile(R"({"runwayApiKey":"file-runway-key"})");
  ASSERT_TRUE(prefs().startup());
  // When both places hold a key, the stored one stays and the file's differing one is removed, not
  // kept as a second copy.
  EXPECT_EQ(store.Get("runway"), "store-runway-key");
  EXPECT_EQ(readFile().find("file-runway-key"), std::string::npos);
}

struct Account {
  const char* name;
  const char* setter;
  const char* checker;
  // A pointer to member lets one test body cover both accounts. Calling it needs the extra
  // parentheses around prefs().*account.reader, since a function call binds tighter than .*.
  std::string (PreferencesService::*reader)();
  // The other account's check, which must stay false while this account's key is set.
  const char* otherChecker;
};

void PrintTo(const Account& account, std::ostream* out) { *out << account.name; }

class KeyOfAccount : public PreferencesKeys, public ::testing::WithParamInterface<Account> {};

TEST_P(KeyOfAccount, IsSetCheckedAndRemovedByAnEmptyKey) {
  const Account& account = GetParam();
  ASSERT_TRUE(prefs().startup());
  ASSERT_TRUE(call(account.setter, Json::array({"key-123"})));
  EXPECT_EQ(call(account.checker), OrderedJson(true));
  EXPECT_EQ(call(account.otherChecker), OrderedJson(false)) << "the accounts are separate";
  EXPECT_EQ((prefs().*account.reader)(), "key-123");
  EXPECT_EQ(store.Get(account.name), "key-123");

  ASSERT_TRUE(call(account.setter, Json::array({""})));
  EXPECT_EQ(call(account.checker), OrderedJson(false));
  EXPECT_EQ((prefs().*account.reader)(), "");
  // Asked of the separate store object, this shows that the entry itself is gone and not merely
  // that the service reports no key.
  EXPECT_EQ(store.Exists(account.name), false);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, KeyOfAccount,
    ::testing::Values(Account{"google", "SetAPIKey", "HasAPIKey", &PreferencesService::googleAPIKey, "HasRunwayAPIKey"},
                      Account{"runway", "SetRunwayAPIKey", "HasRunwayAPIKey", &PreferencesService::runwayAPIKey,
                              "HasAPIKey"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesKeys, NoKeyReachesTheLogTheFileOrAnyResult) {
  // The three keys take different ways in: the old file, the setter and a saved record. Their
  // different endings tell which one leaked.
  writeFile(R"({"runwayApiKey":"runway-secret-1"})");
  test::CapturedStderr err;
  ASSERT_TRUE(prefs().startup());
  std::string results;
  auto collect = [&](const std::string& method, const Json& args = Json::array()) {
    auto answer = call(method, args);
    // Error messages are collected too, because one that quoted its arguments would leak a key as
    // well.
    results += answer ? dumpJson(*answer) : answer.error().message;
  };
  collect("SetAPIKey", Json::array({"google-secret-2"}));
  collect("SavePreferences", Json::parse(R"([{"googleApiKey":"google-secret-3"}])"));
  for (const char* method : {"GetPreferences", "GetOmniSettings", "GetVersion", "HasAPIKey", "HasRunwayAPIKey"}) {
    collect(method);
  }
  collect("AddRecentFile", Json::array({"/v.mp4"}));
  prefs().shutdown();
  // Finished only after shutdown, so the log of the last save is searched too.
  std::string log = err.finish();
  for (const char* key : {"secret-1", "secret-2", "secret-3"}) {
    EXPECT_EQ(results.find(key), std::string::npos) << key << " in " << results;
    EXPECT_EQ(log.find(key), std::string::npos) << key << " in " << log;
    EXPECT_EQ(readFile().find(key), std::string::npos) << key;
  }
  // Shows that the key really arrived in the store; otherwise its absence elsewhere could just
  // mean that it was lost.
  EXPECT_EQ(store.Get("runway"), "runway-secret-1");
}

// A desktop without a Secret Service: the app still starts, keys read as absent, and a
// key an older release left in the file stays there until a store can take it.
class PreferencesWithoutKeyring : public ::testing::Test, public test::PreferencesFixture {};

TEST_F(PreferencesWithoutKeyring, StartsAndKeepsTheFilesKeyUntilAStoreAppears) {
  test::testBusAddress();  // a session bus on which no keyring runs
  writeFile(R"({"googleApiKey":"waiting-key"})");
  test::CapturedStderr err;
  ASSERT_TRUE(prefs().startup());
  std::string log = err.finish();
  EXPECT_NE(log.find("[Prefs] migrate google API key: secret store unavailable: "), std::string::npos) << log;
  EXPECT_EQ(log.find("waiting-key"), std::string::npos);
  EXPECT_EQ(prefs().HasAPIKey(), false);
  // Without a store the setter fails; it doesn't fall back to writing the key into the file.
  auto set = prefs().SetAPIKey("new-key");
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().message.starts_with("secret store unavailable: ")) << set.error().message;
  // The record passed in carries no key, so this save and the one at shutdown must both carry the
  // waiting key over from the file.
  ASSERT_TRUE(prefs().SavePreferences(Preferences{}));
  prefs().shutdown();
  EXPECT_EQ(fileJson()["googleApiKey"], "waiting-key") << "the only copy of the key is not thrown away";

  // With a keyring now running, the next startup repeats the move, and only then does the key
  // leave the file.
  test::KeyringSession keyring;
  restart();
  ASSERT_TRUE(prefs().startup());
  EXPECT_EQ(prefs().googleAPIKey(), "waiting-key");
  EXPECT_FALSE(fileJson().contains("googleApiKey"));
}

TEST(PreferencesWithoutSessionBus, StartsWithNoKeyAndSaysWhyKeysFail) {
  // A fresh process: GLib keeps the first session bus connection it makes for the rest
  // of the process, so an earlier test's bus must not be in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its environment change and exit don't touch this one.
  // Its findings go to stderr, where the pattern is matched, since failed expectations in a child
  // wouldn't reach the parent. value_or(true) makes a failed HasAPIKey() print has=1 and so miss
  // the pattern.
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kadrilux-no-bus", 1);
        test::PreferencesFixture fixture;
        auto started = fixture.prefs().startup();
        auto has = fixture.prefs().HasAPIKey();
        auto set = fixture.prefs().SetAPIKey("k");
        std::fprintf(stderr, "started=%d has=%d set=%s\n", started.has_value(), has.value_or(true),
                     set ? "ok" : set.error().message.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "started=1 has=0 set=secret store unavailable: ");
}

}  // namespace
}  // namespace kx
