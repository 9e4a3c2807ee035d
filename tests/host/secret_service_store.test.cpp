/*
 * Drives one store type through three situations: a keyring that runs for the test, a session bus
 * without one, and a keyring that appears and then stops while the same store object is in use.
 * Results carry either a value or an error, and the error text separates an account with nothing
 * stored from a store that can't be reached.
 */
#include <gtest/gtest.h>

#include "host/secret_service_store.h"
#include "support/keyring_session.h"

namespace kx {
namespace {

using test::KeyringSession;

void expectUnavailable(const Error& error) {
  EXPECT_TRUE(error.message.starts_with("secret store unavailable: ")) << error.message;
}

TEST(SecretServiceStore, KeepsOneSecretPerAccountInTheKeyring) {
  KeyringSession keyring;
  SecretServiceStore store;
  EXPECT_EQ(store.Exists("google"), false);
  auto missing = store.Get("google");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, R"(secret store: nothing stored for "google")");

  ASSERT_TRUE(store.Set("google", "g-key-1"));
  ASSERT_TRUE(store.Set("google", "g-key-2 ünïcode"));
  ASSERT_TRUE(store.Set("runway", "r-key"));
  EXPECT_EQ(store.Exists("google"), true);
  EXPECT_EQ(store.Get("google"), "g-key-2 ünïcode") << "a second Set replaces the first";

  // A second store finds them: they live in the keyring, not in the object.
  SecretServiceStore other;
  EXPECT_EQ(other.Get("runway"), "r-key");
  ASSERT_TRUE(other.Delete("google"));
  EXPECT_EQ(store.Exists("google"), false);
  EXPECT_EQ(store.Exists("runway"), true) << "accounts are separate";
  EXPECT_TRUE(store.Delete("google")) << "deleting what is not there succeeds";
}

TEST(SecretServiceStore, WithoutASecretServiceEveryOperationSaysSo) {
  test::testBusAddress();  // a session bus on which no keyring runs
  SecretServiceStore store;
  expectUnavailable(store.Set("google", "k").error());
  expectUnavailable(store.Get("google").error());
  expectUnavailable(store.Exists("runway").error());
  expectUnavailable(store.Delete("runway").error());
}

TEST(SecretServiceStore, ReachesAKeyringThatStartsLaterAndLetsGoOfOneThatStops) {
  test::testBusAddress();
  SecretServiceStore store;
  // The store fails once before the keyring exists, so the later success shows that one failure
  // does not stick to the object.
  ASSERT_FALSE(store.Set("google", "k"));

  KeyringSession keyring;
  ASSERT_TRUE(store.Set("google", "k"));
  EXPECT_EQ(store.Get("google"), "k");

  keyring.stop();
  // EXPECT_FALSE tests the result for an error here, not for the answer false, which the first
  // test compares with EXPECT_EQ. The second call must then fail with the unavailable message.
  EXPECT_FALSE(store.Exists("google")) << "the dead daemon's session fails once";
  auto after = store.Exists("google");
  ASSERT_FALSE(after);
  expectUnavailable(after.error());
}

}  // namespace
}  // namespace kx
