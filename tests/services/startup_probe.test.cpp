/*
 * Binds the probe's methods into a table and calls them by service and method name, expecting an
 * inactive state from GetState and null from MarkUIReady.
 */
#include <gtest/gtest.h>

#include "core/method_table.h"
#include "services/startup_probe.h"

namespace kx {
namespace {

TEST(StartupProbeService, AnswersUnderItsBridgeNameInactiveAndNothingElse) {
  StartupProbeService probe;
  MethodTable methods;
  probe.bindMethods(methods);
  auto state = methods.call("DemoService", "GetState", Json::array());
  ASSERT_TRUE(state);
  EXPECT_EQ(dumpJson(*state), R"({"active":false})");
  auto marked = methods.call("DemoService", "MarkUIReady", Json::parse(R"([["a","b"]])"));
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->is_null());
}

}  // namespace
}  // namespace kx
