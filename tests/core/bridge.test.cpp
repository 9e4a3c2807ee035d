#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <stdexcept>

#include "core/bridge.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

struct Sample {
  std::string name;
  int count = 0;
  KX_JSON_RECORD(Sample, name, count)
};

struct Calculator {
  Result<int> Add(int a, int b) { return a + b; }
  Result<void> Fail(std::string why) { return fail(why); }
  Result<Sample> Echo(Sample s) { return s; }
  Result<int> Explode() { throw std::runtime_error("boom"); }
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    methods.bind("CalcService", "Add", &calc, &Calculator::Add);
    methods.bind("CalcService", "Fail", &calc, &Calculator::Fail);
    methods.bind("CalcService", "Echo", &calc, &Calculator::Echo);
    methods.bind("CalcService", "Explode", &calc, &Calculator::Explode);
  }

  // Sends one raw message and waits for its reply.
  Json roundTrip(std::string_view raw) {
    std::promise<std::string> reply;
    bridge.receive(raw, [&](std::string text) { reply.set_value(std::move(text)); });
    auto future = reply.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return Json::parse(future.get());
  }

  Calculator calc;
  MethodTable methods;
  WorkerGroup workers;
  int readySignals = 0;
  Bridge bridge{methods, workers, [this] { ++readySignals; }};
};

TEST_F(BridgeTest, CallReturnsResultWithItsId) {
  EXPECT_EQ(roundTrip(R"({"id":7,"service":"CalcService","method":"Add","args":[2,3]})"),
            Json::parse(R"({"id":7,"ok":true,"result":5})"));
  EXPECT_EQ(roundTrip(R"({"id":"x","service":"CalcService","method":"Echo","args":[{"name":"n","count":2}]})"),
            Json::parse(R"({"id":"x","ok":true,"result":{"name":"n","count":2}})"));
}

TEST_F(BridgeTest, ServiceErrorsTravelUnchanged) {
  EXPECT_EQ(roundTrip(R"({"id":1,"service":"CalcService","method":"Fail","args":["no ffmpeg: not found"]})"),
            Json::parse(R"({"id":1,"ok":false,"error":"no ffmpeg: not found"})"));
}

TEST_F(BridgeTest, BadCallsGetClearErrors) {
  struct Case {
    std::string message, error;
  };
  test::CapturedStderr err;  // refusals are logged; keep the test output clean
  for (const auto& c : std::vector<Case>{
           {R"({"id":1,"service":"CalcService","method":"Nope","args":[]})", "unknown method CalcService.Nope"},
           {R"({"id":1,"service":"NoService","method":"Add","args":[]})", "unknown method NoService.Add"},
           {R"({"id":1,"service":"CalcService","method":"Add","args":[1]})",
            "invalid arguments for CalcService.Add: expected 2 arguments, got 1"},
           {R"({"id":1,"service":"CalcService","method":"Add","args":[1,"two"]})",
            "invalid arguments for CalcService.Add: argument 2: type must be number, but is string"},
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
  }
  EXPECT_NE(err.finish().find("[App] bridge: refused message"), std::string::npos);
}

TEST_F(BridgeTest, ExceptionsAreCaughtLoggedAsPanicAndAnswered) {
  test::CapturedStderr err;
  Json reply = roundTrip(R"({"id":3,"service":"CalcService","method":"Explode","args":[]})");
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], "internal error in CalcService.Explode: boom");
  EXPECT_NE(err.finish().find("[PANIC] boom\n"), std::string::npos);
}

TEST_F(BridgeTest, ReadyMessageSignalsRuntimeReadyAndGetsNoReply) {
  bool replied = false;
  bridge.receive(R"({"ready":true})", [&](std::string) { replied = true; });
  EXPECT_EQ(readySignals, 1);
  EXPECT_FALSE(replied);
}

TEST_F(BridgeTest, OversizedMessageIsRefusedUnread) {
  test::CapturedStderr err;
  std::string huge(kMaxBridgeMessage + 1, ' ');
  Json reply = roundTrip(huge);
  EXPECT_EQ(reply["error"], "bridge message too large");
}

// Shutdown closes the group before the services stop: calls through either transport are
// refused from then on, while one already running is still counted until it returns.
TEST_F(BridgeTest, ClosedWorkersRefuseCallsButCountTheRunningOne) {
  std::promise<void> entered, release;
  std::jthread running([&] {
    (void)workers.runHere([&] {
      entered.set_value();
      release.get_future().wait();
    });
  });
  entered.get_future().wait();
  workers.close();

  EXPECT_EQ(roundTrip(R"({"id":4,"service":"CalcService","method":"Add","args":[1,2]})"),
            Json::parse(R"({"id":4,"ok":false,"error":"the app is shutting down"})"));
  auto direct = bridge.call(CallRequest{"CalcService", "Add", Json::array({1, 2})});
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message, "the app is shutting down");
  EXPECT_FALSE(workers.waitIdle(std::chrono::milliseconds(50))) << "the running call was not counted";
  release.set_value();
  EXPECT_TRUE(workers.waitIdle(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace kx
