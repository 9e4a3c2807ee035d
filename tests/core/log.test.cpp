#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/log.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

TEST(Log, LinePrefixIsLocalDateAndTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(log::timestampPrefix(0), "1970/01/01 00:00:00 ");
  EXPECT_EQ(log::timestampPrefix(1781523097), "2026/06/15 11:31:37 ");
}

TEST(Log, LinesAreWholeAndEndWithOneLineBreak) {
  test::CapturedStderr err;
  log::line("[App] first");
  log::line("[App] second\n");
  std::string text = err.finish();
  auto first = text.find(" [App] first\n");
  auto second = text.find(" [App] second\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.size(), 2 * std::string("2026/01/01 00:00:00 ").size() + std::string("[App] first\n[App] second\n").size());
}

}  // namespace
}  // namespace kx
