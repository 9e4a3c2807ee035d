// Names a server hands out, before they go into a request path or a log line.

#include <gtest/gtest.h>

#include "core/plain_id.h"

namespace kx {
namespace {

TEST(PlainId, OnlyPlainNamesAndPathsOfThemPass) {
  struct Case {
    std::string name;
    bool id;
    bool path;
  } cases[] = {
      {"task-1-0b7e", true, true},
      {"0b7e.v2_x", true, true},
      {"models/veo-3.1-generate-preview/operations/abc123", false, true},
      {"", false, false},
      {"a/", false, false},
      {"/a", false, false},
      {"a//b", false, false},
      {"models/../../files", false, false},
      {"..", true, false},
      {"a/./b", false, false},
      {"op\nforged", false, false},
      {"models/x/operations/a\r", false, false},
      {"a b", false, false},
      {"a?key=1", false, false},
      {"a%2F..", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plainId(c.name), c.id) << c.name;
    EXPECT_EQ(plainPath(c.name), c.path) << c.name;
  }
}

}  // namespace
}  // namespace kx
