// The page's typed calls are written from the page API list; the wiring binds the
// services it builds. The two must name the same methods, or the page could call one
// that is not there (or miss one that is).

#include <gtest/gtest.h>

#include <algorithm>

#include "app/page_api.h"
#include "app/wiring.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

TEST(PageApi, ListsExactlyTheMethodsTheWiringBinds) {
  test::TempDir home;
  test::ScopedEnv homeFolder("HOME", home.str());
  auto app = App::build(HostPlatform{});
  ASSERT_TRUE(app) << app.error().message;

  TsTypes types;
  std::vector<std::string> listed;
  for (const auto& service : describePageApi(types)) {
    for (const auto& method : service.methods) listed.push_back(service.service + "." + method.name);
  }
  std::ranges::sort(listed);
  EXPECT_EQ(listed, (*app)->methods().names());
  EXPECT_TRUE(types.problems().empty()) << types.problems().front();
}

}  // namespace
}  // namespace kx
