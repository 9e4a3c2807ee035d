/*
 * Checks both directions of the ffconcat path syntax: quoteConcatPath writes a path, and
 * renameConcatFiles reads each file line, passes the bare path to a callback and writes the answer
 * back quoted.
 */
#include "core/concat_list.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(ConcatList, QuotesAPathSoTheReaderReadsItBack) {
  EXPECT_EQ(quoteConcatPath("/tmp/a b/word-1.png"), "'/tmp/a b/word-1.png'");
  // A quote inside the path closes the string, adds an escaped quote and opens the string again:
  // it's becomes it'\''s.
  EXPECT_EQ(quoteConcatPath("/it's.png"), "'/it'\\''s.png'");
}

TEST(ConcatList, RenamesThePathOfEveryFileLineAndKeepsTheRest) {
  struct Case {
    std::string list, renamed;
  } cases[] = {
      {"ffconcat version 1.0\nfile '/a/x.png'\nduration 0.5\n", "ffconcat version 1.0\nfile '[/a/x.png]'\nduration 0.5\n"},
      {"file '/it'\\''s.png'", "file '[/it'\\''s.png]'"},
      {"file plain\\ name.png\n", "file '[plain name.png]'\n"},
      {"  file\t'x.png'  \n# file 'comment'\nfilename y\n", "  file '[x.png]'\n# file 'comment'\nfilename y\n"},
  };
  auto bracket = [](const std::string& path) -> Result<std::string> { return "[" + path + "]"; };
  for (const auto& c : cases) {
    auto renamed = renameConcatFiles(c.list, bracket);
    ASSERT_TRUE(renamed) << c.list << ": " << renamed.error().message;
    EXPECT_EQ(*renamed, c.renamed) << c.list;
  }
}

TEST(ConcatList, RefusesFileLinesItCannotReadAndPassesOnARenameFailure) {
  struct Case {
    std::string list, message;
  } cases[] = {
      {"file 'open", "concat list: a quoted path is not closed"},
      {"file a\\", "concat list: a path ends in a lone backslash"},
      {"file 'a' 'b'", "concat list: a file line holds more than a path"},
      {"file ''", "concat list: a file line names no path"},
      {"file 'refused.png'", "no"},
  };
  auto refuseOne = [](const std::string& path) -> Result<std::string> {
    // The callback's own words come back without the "concat list" prefix.
    if (path == "refused.png") return fail("no");
    return path;
  };
  for (const auto& c : cases) {
    auto renamed = renameConcatFiles(c.list, refuseOne);
    ASSERT_FALSE(renamed) << c.list;
    EXPECT_EQ(renamed.error().message, c.message) << c.list;
  }
}

}  // namespace
}  // namespace kx
