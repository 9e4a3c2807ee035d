/*
 * Pins down the JSON form of a provenance record and how it is tied to a media file. Encoding is
 * compared as exact text, parsing is tried on current, older, foreign and broken input, and saving
 * is checked on disk. A parsed record must encode back to the same text, so a change of key order,
 * spacing or defaults shows up here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "core/sha256.h"
#include "services/provenance/receipt.h"
#include "support/temp_dir.h"

namespace kx::provenance {
namespace {

TEST(MediaReceipt, RecordFileLayout) {
  MediaReceipt withSources{1, kUnknownOrigin, kExportOperation, std::string(64, 'a'),
                           {{"source-1.png", std::string(64, 'b')}, {"source-2", std::string(64, 'c')}},
                           kExportCredentials};
  // The whole text is compared, including the two-space indent, the key order and the final
  // newline, since record files are compared byte for byte elsewhere.
  EXPECT_EQ(encodeReceipt(withSources),
            "{\n"
            "  \"version\": 1,\n"
            "  \"ai_origin\": \"unknown (imported media is not classified)\",\n"
            "  \"operation\": \"FFmpeg media transformation\",\n"
            "  \"output_sha256\": \"" + std::string(64, 'a') + "\",\n"
            "  \"sources\": [\n"
            "    {\n"
            "      \"file\": \"source-1.png\",\n"
            "      \"sha256\": \"" + std::string(64, 'b') + "\"\n"
            "    },\n"
            "    {\n"
            "      \"file\": \"source-2\",\n"
            "      \"sha256\": \"" + std::string(64, 'c') + "\"\n"
            "    }\n"
            "  ],\n"
            "  \"credentials\": \"unsigned local record; exact inputs and prior records archived; transformed C2PA "
            "validity and watermark survival not verified\"\n"
            "}\n");
  MediaReceipt bare{1, "kadrilux-genai", kProviderOperation, "", {}, kProviderCredentials};
  // With no sources the key is left out altogether; it is not written as an empty list.
  EXPECT_EQ(encodeReceipt(bare).find("sources"), std::string::npos);
  EXPECT_EQ(parseReceipt(encodeReceipt(withSources), "r").value(), withSources);
}

TEST(MediaReceipt, ReadingIgnoresUnknownMembersAndRefusesGarbage) {
  // The unknown "signature" object is skipped, and the absent version falls back to 1.
  auto read = parseReceipt(R"({"ai_origin":"kadrilux-runway","signature":{"x":1},"output_sha256":"ab"})", "r");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ai_origin, "kadrilux-runway");
  EXPECT_EQ(read->output_sha256, "ab");
  EXPECT_EQ(read->version, 1);
  // Empty text, a cut-off object, characters after a complete value, and a number where a string
  // belongs. The second argument of parseReceipt supplies the name used in the error.
  for (const char* bad : {"", "{", "[1]x", R"({"ai_origin": 5})"}) {
    auto parsed = parseReceipt(bad, "/a/x.provenance.json");
    ASSERT_FALSE(parsed) << bad;
    EXPECT_TRUE(parsed.error().message.starts_with("parse /a/x.provenance.json: ")) << parsed.error().message;
  }
}

// A record as the release before this one wrote it reads and is written back unchanged;
// nulls, as another program may write them, keep the defaults.
TEST(MediaReceipt, OlderRecordsReadAndAreWrittenBackWithTheSameKeys) {
  const std::string written =
      "{\n"
      "  \"version\": 1,\n"
      "  \"ai_origin\": \"kadrilux-genai\",\n"
      "  \"operation\": \"provider response saved byte-for-byte\",\n"
      "  \"output_sha256\": \"" + std::string(64, 'd') + "\",\n"
      "  \"credentials\": \"unsigned local record; embedded provider credentials and watermarks not verified\"\n"
      "}\n";
  auto read = parseReceipt(written, "r");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(encodeReceipt(*read), written);

  auto nulls = parseReceipt(R"({"version":null,"sources":null,"operation":null,"credentials":"c"})", "r");
  ASSERT_TRUE(nulls) << nulls.error().message;
  // The members not named here hold their defaults, so equality proves that each null was treated
  // like an absent key.
  EXPECT_EQ(*nulls, (MediaReceipt{.credentials = "c"}));
}

TEST(SaveMediaReceipt, HashesTheFileAndWritesItsRecord) {
  test::TempDir dir;
  std::string media = dir.str("clip one.mp4");
  ASSERT_TRUE(replaceFileAtomic(media, "frames", 0644));
  // The hash is left empty because saving computes it from the file and stores it in the caller's
  // receipt as well as in the record.
  MediaReceipt receipt{1, "Google Gemini Omni", kProviderOperation, "", {}, kProviderCredentials};
  ASSERT_TRUE(saveMediaReceipt(media, receipt));
  EXPECT_EQ(receipt.output_sha256, sha256Hex("frames"));
  EXPECT_EQ(mediaHash(media).value(), sha256Hex("frames"));
  EXPECT_EQ(readFile(recordFileOf(media)).value(), encodeReceipt(receipt));
  struct stat st {};
  ::stat(recordFileOf(media).c_str(), &st);
  // The mask drops the file-type bits and leaves the permissions: readable by all, writable by the
  // owner.
  EXPECT_EQ(st.st_mode & 0777, 0644);

  // The receipt still carries the hash from the first save, yet a missing file must fail and leave
  // no record with that old value.
  EXPECT_FALSE(saveMediaReceipt(dir.str("missing.mp4"), receipt));
  EXPECT_FALSE(std::filesystem::exists(recordFileOf(dir.str("missing.mp4"))));
}

}  // namespace
}  // namespace kx::provenance
