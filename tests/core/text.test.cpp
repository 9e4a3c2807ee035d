/*
 * Table tests for three text helpers that work on bytes which may not be valid UTF-8. Quoting
 * keeps valid characters and escapes stray bytes, decoding reports one step at a time, and
 * trimming touches ASCII white space alone.
 */
#include <gtest/gtest.h>

#include "core/text.h"

namespace kx {
namespace {

TEST(Quote, EscapesLikeGo) {
  struct Case {
    std::string in, out;
  };
  // Raw strings show the escapes as they are printed. The é case needs an ordinary literal,
  // because its two bytes must come out unchanged and not as the text \xc3\xa9.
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

TEST(DecodeUtf8, StepsOverValidAndInvalidSequences) {
  struct Case {
    std::string in;
    int codePoint;
    size_t length;
  };
  // An invalid sequence gives -1 and a length of 1, so a caller steps over one byte and tries
  // again at the next. The last two inputs would decode to 0 and 0xD800 if their bits were simply
  // joined.
  for (const auto& c : std::vector<Case>{
           {"A", 'A', 1},
           {"\xc3\xa9", 0xE9, 2},
           {"\xe2\x80\x83", 0x2003, 3},
           {"\xf0\x9f\x98\x80", 0x1F600, 4},
           {"\xff", -1, 1},
           {"\xe2\x80", -1, 1},          // cut off
           {"\xc0\x80", -1, 1},          // overlong
           {"\xed\xa0\x80", -1, 1},     // surrogate
       }) {
    // Reset for each case, so a length left from the case before cannot pass.
    size_t length = 0;
    EXPECT_EQ(decodeUtf8(c.in, 0, length), c.codePoint) << quote(c.in);
    EXPECT_EQ(length, c.length) << quote(c.in);
  }
}

TEST(TrimAsciiSpace, CutsWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"", ""},
           {" \t\r\n\v\f", ""},
           {"  Duration: 00:00:05.00, start: 0.000000\r", "Duration: 00:00:05.00, start: 0.000000"},
           {"\tImages ( *.png *.jpg ) ", "Images ( *.png *.jpg )"},
           {"h264\n", "h264"},
           {"a b", "a b"},
           {"\xe2\x80\x83x\xe2\x80\x83", "\xe2\x80\x83x\xe2\x80\x83"},  // an em space is not ASCII
       }) {
    EXPECT_EQ(trimAsciiSpace(c.in), c.out) << quote(c.in);
  }
}

}  // namespace
}  // namespace kx
