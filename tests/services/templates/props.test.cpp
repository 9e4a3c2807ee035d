/*
 * Checks the readers that turn loose JSON props into typed values, and the helpers for colours,
 * numbered asset keys and words. A reader takes the props, a key and a default, and returns a
 * value or an error; the reader errors checked here name the key. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/templates/props.h"
#include "services/templates/words.h"

namespace kx::templates {
namespace {

TEST(PropertyReaders, DefaultsNullsAndWrongTypes) {
  Json props = Json::parse(R"({"n":null,"s":"Ab","c":"#ABCDEF","b":true,"i":7.0,"big":1e308})");
  EXPECT_EQ(*numberProp(props, "missing", 96, 24, 220), 96);
  EXPECT_EQ(*numberProp(props, "n", 0.7, 0.1, 0.95), 0.7);
  // The default of a number is not tested against the limits; a string's is.
  EXPECT_EQ(*numberProp(props, "missing", 500, 0, 1), 500);
  EXPECT_EQ(stringProp(props, "missing", "", 1, 5).error().message, "missing must contain 1 to 5 characters");
  EXPECT_EQ(*integerProp(props, "i", 1, 0, 10), 7);
  EXPECT_EQ(integerProp(props, "big", 1, 0, 10).error().message, "big must be between 0 and 10");
  EXPECT_EQ(*colorProp(props, "c", "#000000"), "#abcdef");
  EXPECT_EQ(*colorProp(props, "n", "#000000"), "#000000");
  EXPECT_EQ(*enumProp(props, "n", "bars", {"bars", "circle"}), "bars");
  EXPECT_EQ(*booleanProp(props, "missing", true), true);
  // A null counts as missing for the number, colour and enum readers above, but the boolean reader
  // rejects it.
  EXPECT_EQ(booleanProp(props, "n", true).error().message, "n must be a boolean");
  EXPECT_EQ(*booleanProp(props, "b", false), true);
  // Values no JSON text can carry but a caller could still construct.
  Json odd = {{"x", std::numeric_limits<double>::quiet_NaN()}, {"y", INFINITY}};
  // NaN compares false with both limits, so a plain test for below or above would let it through.
  EXPECT_EQ(numberProp(odd, "x", 1, 0, 2).error().message, "x must be between 0 and 2");
  EXPECT_EQ(numberProp(odd, "y", 1, 0, 2).error().message, "y must be between 0 and 2");
}

TEST(PropertyReaders, CountCharactersNotBytes) {
  Json props = {{"t", "\xc3\xa9\xf0\x9f\x98\x80\xd7\xa9"}};  // é, an emoji, a Hebrew letter
  // The text is 2 + 4 + 2 = 8 bytes but 3 characters; a byte count would fail here and pass the 4
  // to 10 below.
  EXPECT_EQ(*stringProp(props, "t", "", 3, 3), props["t"].get<std::string>());
  EXPECT_FALSE(stringProp(props, "t", "", 4, 10));
}

TEST(ParseColor, SixHexDigitsOnly) {
  EXPECT_EQ(*parseColor("#64ffDA"), (Rgba{0x64, 0xff, 0xda, 255}));
  for (const char* bad : {"64ffda", "#64ffd", "#64ffdaa", "#64ffdg", "", "#"})
    EXPECT_EQ(parseColor(bad).error().message, "invalid color") << bad;
  EXPECT_EQ(ffmpegColor("#0D1117"), "0x0d1117");
}

TEST(IndexedAssets, OrdersByNumberAndSkipsOthers) {
  std::map<std::string, std::string> assets{
      {"images.10", "/ten"}, {"images.2", "/two"}, {"images.03", "/three"}, {"images.x", "/x"},
      {"images.-1", "/neg"}, {"audioPath", "/a.mp3"}, {"images.+0", "/zero"},
  };
  // Text order would put images.10 before images.2; by number they sort as 0, 2, 3, 10, and x and
  // -1 drop out.
  EXPECT_EQ(indexedAssets(assets, "images."), (std::vector<std::string>{"/zero", "/two", "/three", "/ten"}));
  EXPECT_EQ(assetIndex("images.03", "images."), 3);
  EXPECT_EQ(assetIndex("images.3", "images."), 3);
  EXPECT_EQ(assetIndex("images.-0", "images."), 0);
  EXPECT_EQ(assetIndex("images.99999999999999999999", "images."), -1);
  EXPECT_EQ(assetIndex("images.3 ", "images."), -1);
}

TEST(SplitWords, CollapsesUnicodeWhiteSpace) {
  // The literal is split because the f of four is a hex digit and would otherwise join the \x83
  // escape.
  EXPECT_EQ(splitWords("  one\ttwo\n\nthree\xe2\x80\x83" "four\xc2\xa0 "),
            (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_TRUE(splitWords(" \n ").empty());
}

}  // namespace
}  // namespace kx::templates
