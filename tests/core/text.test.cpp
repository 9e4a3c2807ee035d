#include <gtest/gtest.h>

#include "core/text.h"

namespace kx {
namespace {

TEST(Quote, EscapesLikeGo) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"", R"("")"},
           {"/tmp/a b.png", R"("/tmp/a b.png")"},
           {"say \"hi\"\\", R"("say \"hi\"\\")"},
           {"line\nbreak\ttab", R"("line\nbreak\ttab")"},
           {std::string("nul\0x", 5), R"("nul\x00x")"},
           {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
           {"bad\xff", R"("bad\xff")"},
           {"\x7f", R"("\x7f")"},
       }) {
    EXPECT_EQ(quote(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kx
