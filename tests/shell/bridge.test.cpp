/*
 * Drives the page's bridge from its JavaScript side and asks the page server for the page over
 * HTTP. `eval` only sends a call; the reply turns up later among the received messages, so each
 * step waits for it by id, or by its error text when the message could not be read. Events follow
 * a separate rule: they reach the page only after `__ready` has opened the gate.
 */
#include <httplib.h>

#include "page_fixture.h"
#include "support/temp_dir.h"

namespace kx::test {
namespace {

// Null means no such reply yet, which the waiting loops test for. Messages without an id count as
// -1 and so match no call.
Json replyWithId(const Json& messages, int id) {
  for (const auto& m : messages) {
    if (m.value("id", -1) == id) return m;
  }
  return nullptr;
}

TEST_F(ShellPage, CallsTravelTheRealBridgeAndEventsWaitForReady) {
  events.EmitToFrontend<events::TemplateFailed>({});  // before the runtime is ready: lost for good

  eval("__call(1, 'Echo', ['hi']); 'sent'");
  ASSERT_TRUE(spinUntil([&] { return !replyWithId(received(), 1).is_null(); }));
  EXPECT_EQ(replyWithId(received(), 1), Json::parse(R"({"id":1,"ok":true,"result":"echo: hi"})"));

  eval("__call(2, 'Nope', []); 'sent'");
  eval("__call(3, 'Echo', [5]); 'sent'");
  // Waiting for reply 3 alone relies on replies keeping the order of the calls; a missing reply 2
  // would compare as null and fail below.
  ASSERT_TRUE(spinUntil([&] { return !replyWithId(received(), 3).is_null(); }));
  EXPECT_EQ(replyWithId(received(), 2)["error"], "unknown method TestService.Nope");
  EXPECT_EQ(replyWithId(received(), 3)["error"],
            "invalid arguments for TestService.Echo: argument 1: type must be string, but is number");

  {
    CapturedStderr quiet;
    eval("__raw('{not json'); 'sent'");
    ASSERT_TRUE(spinUntil([&] {
      for (const auto& m : received()) {
        if (m.value("error", "") == "bridge message is not valid JSON") return true;
      }
      return false;
    }));
    // Arguments deep enough to overflow a recursive copy are refused; the process lives on.
    eval("__raw('{\"id\":4,\"service\":\"TestService\",\"method\":\"Echo\",\"args\":' + "
         "'['.repeat(100000) + ']'.repeat(100000) + '}'); 'sent'");
    ASSERT_TRUE(spinUntil([&] {
      for (const auto& m : received()) {
        if (m.value("error", "") == "bridge message is nested deeper than 64 levels") return true;
      }
      return false;
    }));
  }

  // The calls above were answered with the gate still shut, so calls do not depend on it.
  EXPECT_FALSE(events.gateOpen());
  eval("__ready(); 'sent'");
  ASSERT_TRUE(spinUntil([&] { return events.gateOpen(); }));
  events.EmitToFrontend<events::TemplateProgressed>({.progress = 0.5});
  ASSERT_TRUE(spinUntil([&] { return receivedEvent("template:progress"); }));
  // Checked after the later event has arrived, so an early event that had merely been delayed
  // would have had time to show.
  EXPECT_FALSE(receivedEvent("template:error"));
}

TEST_F(ShellPage, PageServerRefusesStrangers) {
  httplib::Client client("127.0.0.1", server->port());
  auto bare = client.Get("/");
  // The result is empty when the connection itself fails, so it is checked before the status is
  // read.
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 403);
  // The cookie is right and only the host name differs, while the bare request above lacked the
  // cookie: neither is enough alone.
  httplib::Headers foreignHost{{"Host", "localhost"}, {"Cookie", std::string(kSessionCookie) + "=" + secret}};
  EXPECT_EQ(client.Get("/", foreignHost)->status, 403);
  httplib::Headers good{{"Host", "127.0.0.1:" + std::to_string(server->port())},
                        {"Cookie", std::string(kSessionCookie) + "=" + secret}};
  EXPECT_EQ(client.Get("/", good)->status, 200);
}

}  // namespace
}  // namespace kx::test
