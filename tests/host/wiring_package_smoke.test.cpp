#include <gtest/gtest.h>

#include "app/wiring.h"
#include "services/package_smoke/service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// The self-test service is always there, last, so it is stopped first; the marker from
// the command line is what turns it on.
TEST(AppWiring, PackageSmokeServiceLastAndOnlyEnabledByAMarker) {
  test::TempDir home;
  test::ScopedEnv homeFolder("HOME", home.str());
  for (std::string marker : {"", "/tmp/marker.json"}) {
    SCOPED_TRACE(marker);
    auto app = App::build(HostPlatform{.smokeMarker = marker});
    ASSERT_TRUE(app) << app.error().message;
    auto smoke = std::dynamic_pointer_cast<PackageSmokeService>((*app)->services().back());
    ASSERT_TRUE(smoke);
    EXPECT_EQ(smoke->Enabled(), !marker.empty());
    EXPECT_TRUE((*app)->methods().has("PackageSmokeService", "Ready"));
    // Off: the page's call answers at once with nothing.
    if (marker.empty()) {
      EXPECT_EQ((*app)->methods().call("PackageSmokeService", "Ready", Json::array()), OrderedJson());
    }
  }
}

}  // namespace
}  // namespace kx
