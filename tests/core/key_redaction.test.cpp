// The stored keys cut out of text, and the three ways out of the process that cut them once
// more whatever a service forgot: the log, the events and the bridge's error reply.

#include <gtest/gtest.h>

#include <memory>

#include "core/bridge.h"
#include "core/events.h"
#include "core/key_redaction.h"
#include "core/log.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// Each test remembers keys of its own: what is remembered stays for the whole process.
TEST(KeyRedaction, EveryRememberedKeyOfSixteenOrMoreIsReplaced) {
  keys::remember("AIzaRedactTestKeyNumberOne0123456789abc");
  keys::remember("redact-test-longer-key-2-redact-test-longer-key-2");
  keys::remember("redact-test-longer-key-2");  // inside the longer one
  keys::remember("short-key-15chr");           // 15 characters: never remembered
  keys::remember("");
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"API key AIzaRedactTestKeyNumberOne0123456789abc is not valid", "API key [key removed] is not valid"},
      {"AIzaRedactTestKeyNumberOne0123456789abcAIzaRedactTestKeyNumberOne0123456789abc",
       "[key removed][key removed]"},
      {"x redact-test-longer-key-2-redact-test-longer-key-2 y", "x [key removed] y"},
      {"x redact-test-longer-key-2 y", "x [key removed] y"},
      {"short-key-15chr stays", "short-key-15chr stays"},
      {"AIzaRedactTestKeyNumberOne0123456789ab (one short)", "AIzaRedactTestKeyNumberOne0123456789ab (one short)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keys::redact(c.text), c.expected) << c.text;

  OrderedJson payload = {{"message", "bad AIzaRedactTestKeyNumberOne0123456789abc"},
                         {"list", {1, "AIzaRedactTestKeyNumberOne0123456789abc", nullptr}},
                         {"AIzaRedactTestKeyNumberOne0123456789abc", true}};
  OrderedJson expected = {{"message", "bad [key removed]"},
                          {"list", {1, "[key removed]", nullptr}},
                          {"[key removed]", true}};
  EXPECT_EQ(keys::redactJson(payload), expected);
}

TEST(KeyRedaction, TheLogTheEventsAndTheBridgeReplyCutTheKeyOnTheirWayOut) {
  const std::string key = "AIzaRedactTestKeyAtTheExits0123456789ab";
  keys::remember(key);

  test::CapturedStderr captured;
  log::linef("[Test] echoed {}", key);
  std::string logged = captured.finish();
  EXPECT_NE(logged.find("[Test] echoed [key removed]"), std::string::npos) << logged;

  FrontendEvents events;
  auto sink = std::make_shared<test::RecordingSink>();
  events.attachSink(sink);
  events.openGate();
  events.EmitToFrontend<events::TemplateFailed>({.message = "bad " + key});
  events.emitUngated<events::FilesWereDropped>({.files = {"/home/u/" + key}});
  auto all = sink->all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].payload, OrderedJson({{"message", "bad [key removed]"}}));
  EXPECT_EQ(all[1].payload["files"], OrderedJson({"/home/u/[key removed]"}));

  Result<OrderedJson> failed = fail("API key " + key + " is not valid");
  EXPECT_EQ(replyMessage(7, failed), OrderedJson({{"id", 7}, {"ok", false}, {"error", "API key [key removed] is not valid"}, {"code", "other"}}));
}

}  // namespace
}  // namespace kx
