// What a returned file is, by its first bytes.

#include <gtest/gtest.h>

#include "core/media_signature.h"

namespace kx {
namespace {

using namespace std::string_literals;

TEST(MediaSignature, ImagesAndVideosAreToldByTheirFirstBytes) {
  struct Case {
    std::string start;
    const char* image;  // the extension, or null for no image
    bool video;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s, "png", false},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "jpg", false},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "webp", false},
      {"RIFF\x24\0\0\0WAVEfmt "s, nullptr, false},
      {"\0\0\0\x18" "ftypmp42"s, nullptr, true},
      {"\0\0\0\x14" "ftypqt  "s, nullptr, true},
      {"\x1a\x45\xdf\xa3\x9f\x42\x86\x81"s, nullptr, true},
      {"<!DOCTYPE html><html>", nullptr, false},
      {"{\"error\":\"no\"}", nullptr, false},
      {"\x89PNG", nullptr, false},
      {"ftyp", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : cases) {
    auto kind = imageKindOf(c.start);
    if (c.image) {
      ASSERT_TRUE(kind) << c.start;
      EXPECT_STREQ(kind->extension, c.image);
    } else {
      EXPECT_FALSE(kind) << c.start;
    }
    EXPECT_EQ(looksLikeVideo(c.start), c.video) << c.start;
  }
}

}  // namespace
}  // namespace kx
