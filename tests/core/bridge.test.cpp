/*
 * Takes calls the way the page sends them, as raw JSON text, and checks the JSON reply that comes
 * back. A small calculator is bound by name into a method table; the bridge parses the text, finds
 * the method, converts the arguments and runs it through a worker group. The fixture holds these
 * parts, and its roundTrip turns the callback reply into a blocking call. The tests cover results,
 * errors with their codes, refused input, exceptions, the ready signal and shutdown, where the
 * group must be closed before calls are turned away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <stdexcept>

#include "core/bridge.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// Listing both fields in the macro is what lets Echo take and return the record as a JSON object
// with the same member names.
struct Sample {
  std::string name;
  int count = 0;
  KX_JSON_RECORD(Sample, name, count)
};

// Each method stands for one way a call can end or one kind of argument: a value, an error with or
// without a code, an error with context added, a record, an exception, an unsigned number and a
// path.
struct Calculator {
  Result<int> Add(int a, int b) { return a + b; }
  // No code is given here, and the reply then carries "other".
  Result<void> Fail(std::string why) { return fail(why); }
  Result<void> Cancelled() { return fail(ErrorCode::cancelled, "render cancelled"); }
  Result<void> Wrapped() {
    // The failed result makes TRY_WITH return from Wrapped at once with "read the cover: " put
    // before the message and the notFound code kept. The line after it is reached only on success.
    TRY_WITH(Result<void>(fail(ErrorCode::notFound, "open /x: no such file or directory")), "read the cover");
    return {};
  }
  Result<Sample> Echo(Sample s) { return s; }
  // Leaves by exception instead of a Result, so the bridge itself has to turn it into an answer.
  Result<int> Explode() { throw std::runtime_error("boom"); }
  Result<unsigned> Twice(unsigned n) { return 2 * n; }
  Result<std::string> Open(std::string path) { return path; }
};

class BridgeTest : public ::testing::Test {
 protected:
  // The bridge member is already built when this body runs. It has to look methods up in the table
  // at call time, because a copy taken when it was built would be empty.
  BridgeTest() {
    methods.bind("CalcService", "Add", &calc, &Calculator::Add);
    methods.bind("CalcService", "Fail", &calc, &Calculator::Fail);
    methods.bind("CalcService", "Cancelled", &calc, &Calculator::Cancelled);
    methods.bind("CalcService", "Wrapped", &calc, &Calculator::Wrapped);
    methods.bind("CalcService", "Echo", &calc, &Calculator::Echo);
    methods.bind("CalcService", "Explode", &calc, &Calculator::Explode);
    methods.bind("CalcService", "Twice", &calc, &Calculator::Twice);
    methods.bind("CalcService", "Open", &calc, &Calculator::Open);
  }

  // Sends one raw message and waits for its reply.
  Json roundTrip(std::string_view raw) {
    // The callback refers to this local promise, so the function must not return before the reply
    // has come. A second reply to the same message would make set_value throw.
    std::promise<std::string> reply;
    bridge.receive(raw, [&](std::string text) { reply.set_value(std::move(text)); });
    // Taking the future after the call is fine even if the reply has already arrived, as the
    // promise keeps the value.
    auto future = reply.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return Json::parse(future.get());
  }

  // The order matters: members are destroyed in reverse, so the bridge goes before the workers,
  // the table and the calculator it depends on.
  Calculator calc;
  MethodTable methods;
  WorkerGroup workers;
  int readySignals = 0;
  Bridge bridge{methods, workers, [this] { ++readySignals; }};
};

TEST_F(BridgeTest, CallReturnsResultWithItsId) {
  // The id comes back with the type it was sent with, here a number and below a string. Replies
  // are compared as parsed JSON, so the order of members doesn't count.
  EXPECT_EQ(roundTrip(R"({"id":7,"service":"CalcService","method":"Add","args":[2,3]})"),
            Json::parse(R"({"id":7,"ok":true,"result":5})"));
  EXPECT_EQ(roundTrip(R"({"id":"x","service":"CalcService","method":"Echo","args":[{"name":"n","count":2}]})"),
            Json::parse(R"({"id":"x","ok":true,"result":{"name":"n","count":2}})"));
}

// The text is for people; the code, which context added on the way up keeps, is what the
// page decides on.
TEST_F(BridgeTest, ServiceErrorsTravelUnchangedWithTheirCode) {
  EXPECT_EQ(roundTrip(R"({"id":1,"service":"CalcService","method":"Fail","args":["no ffmpeg: not found"]})"),
            Json::parse(R"({"id":1,"ok":false,"error":"no ffmpeg: not found","code":"other"})"));
  EXPECT_EQ(roundTrip(R"({"id":2,"service":"CalcService","method":"Cancelled","args":[]})"),
            Json::parse(R"({"id":2,"ok":false,"error":"render cancelled","code":"cancelled"})"));
  EXPECT_EQ(roundTrip(R"({"id":3,"service":"CalcService","method":"Wrapped","args":[]})"),
            Json::parse(R"({"id":3,"ok":false,"error":"read the cover: open /x: no such file or directory","code":"not_found"})"));
}

TEST_F(BridgeTest, BadCallsGetClearErrors) {
  struct Case {
    // The default covers malformed calls; the two rows with an unknown name override it with
    // not_found.
    std::string message, error, code = "invalid_input";
  };
  test::CapturedStderr err;  // refusals are logged; keep the test output clean
  // Most rows break one thing in an otherwise good call, and arguments are numbered from 1 in the
  // messages. Even a message with no id, or one that can't be parsed, gets a reply, since
  // roundTrip waits for one.
  for (const auto& c : std::vector<Case>{
           {R"({"id":1,"service":"CalcService","method":"Nope","args":[]})", "unknown method CalcService.Nope", "not_found"},
           {R"({"id":1,"service":"NoService","method":"Add","args":[]})", "unknown method NoService.Add", "not_found"},
           {R"({"id":1,"service":"CalcService","method":"Add","args":[1]})",
            "invalid arguments for CalcService.Add: expected 2 arguments, got 1"},
           {R"({"id":1,"service":"CalcService","method":"Add","args":[1,"two"]})",
            "invalid arguments for CalcService.Add: argument 2 must be an integer"},
           {R"({"id":1,"service":"CalcService","method":"Echo","args":[{"name":1}]})",
            "invalid arguments for CalcService.Echo: argument 1: type must be string, but is number"},
           {R"({"id":1,"service":"CalcService","method":"Add","args":{"a":1}})",
            "invalid arguments for CalcService.Add: arguments must be a list"},
           {R"({"id":1,"service":"CalcService","args":[]})", "bridge call without a method name"},
           {R"({"id":1,"method":"Add"})", "bridge call without a service name"},
           {R"({"service":"CalcService","method":"Add","args":[1,2]})", "bridge call without an id"},
           {R"([1,2])", "bridge message must be an object"},
           {R"({"id":1,)", "bridge message is not valid JSON"},
       }) {
    Json reply = roundTrip(c.message);
    EXPECT_EQ(reply["ok"], false) << c.message;
    EXPECT_EQ(reply["error"], c.error) << c.message;
    EXPECT_EQ(reply["code"], c.code) << c.message;
  }
  // Read once after the loop, so this shows that refusals reach the log, not that each row did.
  EXPECT_NE(err.finish().find("[App] bridge: refused message"), std::string::npos);
}

// Doubled braces are literal ones to fmt. The args are pasted in as they are, without escaping, so
// a test can pass any JSON text, however odd.
std::string call(std::string_view method, std::string_view args) {
  return fmt::format(R"({{"id":1,"service":"CalcService","method":"{}","args":{}}})", method, args);
}

// What a hostile page can send is refused before any method runs, each with its reason.
TEST_F(BridgeTest, HostileArgumentsAreRefused) {
  struct Case {
    std::string name, message, error;
  };
  // Code that walks a value by recursion could run out of stack at this depth, which is why
  // nesting has a limit.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  test::CapturedStderr err;
  for (const auto& c : std::vector<Case>{
           {"args nested 100,000 deep", call("Add", deep), "bridge message is nested deeper than 64 levels"},
           {"one level too deep", call("Echo", "[" + std::string(63, '[') + std::string(63, ']') + "]"),
            "bridge message is nested deeper than 64 levels"},
           {"id nested deep", R"({"service":"CalcService","method":"Add","args":[1,2],"id":)" + deep + "}",
            "bridge message is nested deeper than 64 levels"},
           {"NUL in a path", call("Open", R"(["/tmp/x/x.png\u0000/../../.."])"),
            "invalid arguments for CalcService.Open: argument 1 contains a NUL character"},
           {"NUL in a record's text", call("Echo", R"([{"name":"a\u0000b"}])"),
            "invalid arguments for CalcService.Echo: argument 1 contains a NUL character"},
           {"NUL in a key", call("Echo", R"([{"name\u0000":"a"}])"),
            "invalid arguments for CalcService.Echo: argument 1 contains a NUL character"},
           {"boolean for an integer", call("Add", "[true,1]"), "invalid arguments for CalcService.Add: argument 1 must be an integer"},
           {"fraction for an integer", call("Add", "[1,1.5]"), "invalid arguments for CalcService.Add: argument 2 must be an integer"},
           {"1e300 for an integer", call("Add", "[1e300,1]"), "invalid arguments for CalcService.Add: argument 1 must be an integer"},
           {"above int", call("Add", "[4294967297,1]"),
            "invalid arguments for CalcService.Add: argument 1 must be an integer from -2147483648 to 2147483647"},
           {"-1 for unsigned", call("Twice", "[-1]"),
            "invalid arguments for CalcService.Twice: argument 1 must be an integer from 0 to 4294967295"},
           {"fraction in a record", call("Echo", R"([{"name":"n","count":1.5}])"),
            "invalid arguments for CalcService.Echo: argument 1: count must be an integer"},
           {"boolean in a record", call("Echo", R"([{"count":true}])"),
            "invalid arguments for CalcService.Echo: argument 1: count must be an integer"},
       }) {
    Json reply = roundTrip(c.message);
    // Failures print the short name, because some of the messages are over 200,000 characters
    // long.
    EXPECT_EQ(reply["ok"], false) << c.name;
    EXPECT_EQ(reply["error"], c.error) << c.name;
  }
  // The boundary is inclusive: 64 levels counting the message itself still pass.
  Json reply = roundTrip(call("Echo", "[" + std::string(62, '[') + std::string(62, ']') + "]"));
  // The message object, the args list and 62 more brackets make 64; the refused row above has 63
  // more and so 65. An error about the argument's type shows that the call got past the depth
  // check.
  EXPECT_EQ(reply["error"], "invalid arguments for CalcService.Echo: argument 1: type must be object, but is array");
}

// A name from the page is quoted in the log, so its line feed cannot begin a line of its own.
TEST_F(BridgeTest, NamesFromThePageCannotForgeLogLines) {
  // In a raw string \n is a backslash and an n, so the message is valid JSON and the line feed
  // appears only once the name is decoded.
  for (const std::string& message : {
           std::string(R"({"id":1,"service":"Calc\n2026/01/01 00:00:00 [App] forged","method":"Add","args":[]})"),
           std::string(R"({"id":1,"service":"CalcService","method":"Add\n[PANIC] forged","args":{}})"),
       }) {
    test::CapturedStderr err;
    Json reply = roundTrip(message);
    EXPECT_EQ(reply["ok"], false) << message;
    std::string logged = err.finish();
    // The one line feed allowed is the end of the log entry itself. The forged text must still be
    // there, with its line feed written as a visible \n.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("forged"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\\n"), std::string::npos) << logged;
  }
}

// An exception that escaped a thread would end the whole process. The page gets the method's name
// and the exception's text, and the log gets the text under its own tag.
TEST_F(BridgeTest, ExceptionsAreCaughtLoggedAsPanicAndAnswered) {
  test::CapturedStderr err;
  Json reply = roundTrip(R"({"id":3,"service":"CalcService","method":"Explode","args":[]})");
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], "internal error in CalcService.Explode: boom");
  EXPECT_NE(err.finish().find("[PANIC] boom\n"), std::string::npos);
}

TEST_F(BridgeTest, ReadyMessageSignalsRuntimeReadyAndGetsNoReply) {
  bool replied = false;
  // Nothing waits here: the signal is counted before receive returns, so the checks can follow
  // directly.
  bridge.receive(R"({"ready":true})", [&](std::string) { replied = true; });
  EXPECT_EQ(readySignals, 1);
  EXPECT_FALSE(replied);
}

TEST_F(BridgeTest, OversizedMessageIsRefusedUnread) {
  test::CapturedStderr err;
  // One character over the limit, and all spaces. Had it been parsed, the error would be about
  // invalid JSON, so the answer shows that the size is checked first.
  std::string huge(kMaxBridgeMessage + 1, ' ');
  Json reply = roundTrip(huge);
  EXPECT_EQ(reply["error"], "bridge message too large");
}

// Shutdown closes the group before the services stop: calls through either transport are
// refused from then on, while one already running is still counted until it returns.
TEST_F(BridgeTest, ClosedWorkersRefuseCallsButCountTheRunningOne) {
  // Two promises fix the order without sleeping: entered says the call is running, release lets it
  // end.
  std::promise<void> entered, release;
  // Declared after the promises, so it is joined before they are destroyed.
  std::jthread running([&] {
    (void)workers.runHere([&] {
      entered.set_value();
      release.get_future().wait();
    });
  });
  // Closing any earlier could refuse the very call that is meant to be running.
  entered.get_future().wait();
  // Returns while that call is still held up, so closing turns new calls away but doesn't wait for
  // old ones.
  workers.close();

  EXPECT_EQ(roundTrip(R"({"id":4,"service":"CalcService","method":"Add","args":[1,2]})"),
            Json::parse(R"({"id":4,"ok":false,"error":"the app is shutting down","code":"unavailable"})"));
  // The second way in: the result is returned directly, with no message text or reply callback,
  // and the refusal is the same.
  auto direct = bridge.call(CallRequest{"CalcService", "Add", Json::array({1, 2})});
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message, "the app is shutting down");
  // The call can't end before release is set, so running out of time is the expected outcome here.
  EXPECT_FALSE(workers.waitIdle(std::chrono::milliseconds(50))) << "the running call was not counted";
  release.set_value();
  EXPECT_TRUE(workers.waitIdle(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace kx
