/*
 * Pins the digest and Base64 helpers to literal answers, then uses them as their own reference.
 * The one-call digest is the yardstick for the streamed and file digests, and longer Base64 inputs
 * are checked by size and by decoding them again.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/sha256.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

TEST(Sha256, KnownDigestsAndStreaming) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  pieces.update("a");
  pieces.update("bc");
  EXPECT_EQ(pieces.finishHex(), sha256Hex("abc"));

  test::TempDir dir;
  std::string big(3 << 20, 'k');
  // The stream is a temporary that closes at the end of this statement, so the 3 MiB are written
  // out before sha256File reads them.
  std::ofstream(dir.str("f"), std::ios::binary) << big;
  EXPECT_EQ(sha256File(dir.str("f")).value(), sha256Hex(big));
  EXPECT_FALSE(sha256File(dir.str("missing")));
}

TEST(Base64, RoundTripsAndRejectsGarbage) {
  // The explicit length 3 keeps the leading NUL, which would otherwise end the string at once.
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(base64Decode(base64Encode(s)).value(), s);
  }
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  EXPECT_FALSE(base64Decode("Zm9"));
  EXPECT_FALSE(base64Decode("Zm9v!!!!"));
}

TEST(Base64, EncodesTheStandardVectorsAndEveryTailLength) {
  struct Case {
    std::string bytes, text;
  };
  for (const auto& c : std::vector<Case>{{"", ""},
                                         {"f", "Zg=="},
                                         {"fo", "Zm8="},
                                         {"foo", "Zm9v"},
                                         {"foob", "Zm9vYg=="},
                                         {"fooba", "Zm9vYmE="},
                                         {"foobar", "Zm9vYmFy"},
                                         {std::string("\xfb\xff\xbf", 3), "+/+/"},
                                         {std::string("\0\0\0\0", 4), "AAAAAA=="}}) {
    EXPECT_EQ(base64Encode(c.bytes), c.text) << c.text;
  }
  std::string all;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b ^ (round * 37)));
  }
  // Seven leaves 1 when divided by 3, so lengths 0, 7 and 14 have tails of 0, 1 and 2 bytes, and
  // so on in turn.
  for (size_t length = 0; length <= all.size(); length += 7) {
    std::string part = all.substr(0, length);
    std::string text = base64Encode(part);
    // Each started group of three bytes makes four characters: 7 bytes give 4 * (9 / 3) = 12.
    EXPECT_EQ(text.size(), 4 * ((length + 2) / 3));
    EXPECT_EQ(base64Decode(text).value(), part) << length;
  }
}

}  // namespace
}  // namespace kx
