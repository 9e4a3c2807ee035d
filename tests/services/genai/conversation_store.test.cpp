/*
 * Exercises the JSON file that holds Omni conversations: its exact bytes, the order it keeps, the
 * numbering of turns, and the handling of content that can't be read. Tests mostly make a new
 * store object for an operation, so what one call sees of another's work must have gone through
 * the file. A store takes its time from a clock passed in, which makes ids, turn times and backup
 * names predictable. The last test lets several threads append to one file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "services/genai/conversation_store.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace kx::genai {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConversationStoreTest : public ::testing::Test {
 protected:
  // The store lives one folder down, so that folder's creation is part of what is tested.
  std::string file() const { return dir_.str("config/omni-conversations.json"); }
  // Returns a fresh store on the same file with its clock stopped at the given time, so a test can
  // date a single operation.
  ConversationStore store(std::chrono::seconds at = 1'700'000'000s) const {
    return ConversationStore(file(), [at] { return std::chrono::system_clock::time_point(at); });
  }
  // Puts bytes in place without the store, creating the folder first because no store may have
  // done so yet.
  void writeStore(const std::string& bytes) const {
    fs::create_directories(fs::path(file()).parent_path());
    test::writeBytes(file(), bytes);
  }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(file()).parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }
  static OmniConversation conversation(std::string id, std::int64_t createdAt) {
    return {.id = std::move(id), .createdAt = createdAt, .prompt = "p", .aspectRatio = "9:16", .durationSec = 10};
  }

  test::TempDir dir_;
};

mode_t storeModeOf(const std::string& path) {
  // Zeroed, so that a failed stat gives mode 0 and the comparison fails.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(ConversationStoreTest, MissingAndEmptyFilesHoldNoConversations) {
  // Runs once without a file and once with a file of zero bytes; both count as an empty list and
  // not as corrupt.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty file" : "no file");
    fs::remove_all(dir_.path() / "config");
    if (empty) writeStore("");

    auto listed = store().list();
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_TRUE(listed->empty());

    test::CapturedStderr err;
    EXPECT_TRUE(store().remove("conv_1"));
    std::string log = err.finish();
    // Compares two truths: the log line must be there exactly when the file is missing, so a
    // delete on an empty file must not print it.
    EXPECT_EQ(log.find("[Omni] Delete requested but no store file exists at " + file()) != std::string::npos, !empty)
        << log;
    EXPECT_EQ(fs::exists(file()), empty) << "a delete writes nothing";

    ASSERT_TRUE(store().save(conversation("conv_1", 5)));
    ASSERT_TRUE(store().list());
    EXPECT_EQ(store().list()->size(), 1u);
  }
}

TEST_F(ConversationStoreTest, ListsNewestFirstWhileTheFileKeepsStorageOrder) {
  // Saved as 100, 300, 200. The list comes back sorted by creation time, while the file stays in
  // the order of saving, so sorting must not leak into what is written.
  for (std::int64_t at : {100, 300, 200}) ASSERT_TRUE(store().save(conversation(fmt::format("conv_{}", at), at)));

  auto listed = store().list();
  ASSERT_TRUE(listed) << listed.error().message;
  std::vector<std::int64_t> times;
  for (const auto& c : *listed) times.push_back(c.createdAt);
  EXPECT_EQ(times, (std::vector<std::int64_t>{300, 200, 100}));

  auto onDisk = Json::parse(test::readAll(file()));
  ASSERT_EQ(onDisk.size(), 3u);
  EXPECT_EQ(onDisk[0]["createdAt"], 100);
  EXPECT_EQ(onDisk[1]["createdAt"], 300);
  EXPECT_EQ(onDisk[2]["createdAt"], 200);
}

TEST_F(ConversationStoreTest, WritesTheFileFormatWithNullListsAndNoStrayFiles) {
  auto created = store().getOrCreate({.prompt = "a cat", .durationSec = 10, .aspectRatio = "9:16"});
  ASSERT_TRUE(created) << created.error().message;
  auto [made, isNew] = *created;
  EXPECT_TRUE(isNew);
  // The id holds the clock's time in nanoseconds, 1700000000 s times 10^9, while createdAt keeps
  // whole seconds.
  EXPECT_EQ(made.id, "conv_1700000000000000000");
  // Compared byte for byte: two-space indent, members in this order, null for an empty list, and
  // no newline at the end.
  EXPECT_EQ(test::readAll(file()),
            "[\n"
            "  {\n"
            "    \"id\": \"conv_1700000000000000000\",\n"
            "    \"createdAt\": 1700000000,\n"
            "    \"prompt\": \"a cat\",\n"
            "    \"aspectRatio\": \"9:16\",\n"
            "    \"durationSec\": 10,\n"
            "    \"references\": null,\n"
            "    \"turns\": null\n"
            "  }\n"
            "]");
  EXPECT_EQ(storeModeOf(file()), 0644u);
  EXPECT_EQ(storeModeOf(dir_.str("config")), 0755u);
  // A single entry in the folder shows that no temporary file was left behind by the write.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"omni-conversations.json"});

  ASSERT_TRUE(store().remove(made.id));
  EXPECT_EQ(test::readAll(file()), "[]");
}

TEST_F(ConversationStoreTest, ReferencesAndTurnsRoundTripWithEmptyFieldsLeftOut) {
  std::vector<OmniReference> references{{.kind = "image", .filePath = "/a.png"}, {.kind = "text", .text = "calm"}};
  auto created = store().getOrCreate({.prompt = "p", .references = references, .durationSec = 4, .aspectRatio = "16:9"});
  ASSERT_TRUE(created);
  // The turn is dated by the appending store's clock, 50 s past the conversation's creation, so
  // the two times can't be confused.
  auto appended = store(1'700'000'050s).appendTurn(created->first.id, "first", "/tmp/omni_1.mp4");
  ASSERT_TRUE(appended.saved);

  // OrderedJson keeps the members as they stand in the file, so dump() checks their order as well
  // as which are left out.
  auto onDisk = OrderedJson::parse(test::readAll(file()));
  EXPECT_EQ(onDisk[0]["references"].dump(), R"([{"kind":"image","filePath":"/a.png"},{"kind":"text","text":"calm"}])");
  EXPECT_EQ(onDisk[0]["turns"].dump(),
            R"([{"index":0,"prompt":"first","resultPath":"/tmp/omni_1.mp4","createdAt":1700000050}])");

  auto got = store().get(created->first.id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->references, references);
  ASSERT_EQ(got->turns.size(), 1u);
  EXPECT_EQ(got->turns[0].createdAt, 1'700'000'050);
}

// Files as the release before this one wrote them, and as a person may leave them.
TEST_F(ConversationStoreTest, OlderFilesReadAndAreWrittenBackWithTheSameKeys) {
  const std::string written =
      "[\n"
      "  {\n"
      "    \"id\": \"conv_1\",\n"
      "    \"createdAt\": 1700000000,\n"
      "    \"prompt\": \"a cat\",\n"
      "    \"aspectRatio\": \"9:16\",\n"
      "    \"durationSec\": 10,\n"
      "    \"references\": [\n"
      "      {\n"
      "        \"kind\": \"image\",\n"
      "        \"filePath\": \"/a.png\"\n"
      "      },\n"
      "      {\n"
      "        \"kind\": \"text\",\n"
      "        \"text\": \"calm\"\n"
      "      }\n"
      "    ],\n"
      "    \"turns\": [\n"
      "      {\n"
      "        \"index\": 0,\n"
      "        \"prompt\": \"first\",\n"
      "        \"resultPath\": \"/v.mp4\",\n"
      "        \"createdAt\": 1700000050\n"
      "      }\n"
      "    ]\n"
      "  },\n"
      "  {\n"
      "    \"id\": \"conv_2\",\n"
      "    \"createdAt\": 1700000100,\n"
      "    \"prompt\": \"\",\n"
      "    \"aspectRatio\": \"16:9\",\n"
      "    \"durationSec\": 4,\n"
      "    \"references\": null,\n"
      "    \"turns\": null\n"
      "  }\n"
      "]";
  writeStore(written);
  auto first = store().get("conv_1");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->references, (std::vector<OmniReference>{{.kind = "image", .filePath = "/a.png"}, {.kind = "text", .text = "calm"}}));
  // Saving one conversation writes the whole list back, so conv_2 must survive the round trip too,
  // with its empty prompt and null lists unchanged.
  ASSERT_TRUE(store().save(*first));
  EXPECT_EQ(test::readAll(file()), written);

  // Nulls and absent members read as defaults, here an empty prompt and a duration of 0, and the
  // unknown note doesn't make the file fail. The turn keeps the index 2 given in the file,
  // although it stands at position 0.
  writeStore(R"([{"id":"conv_3","prompt":null,"durationSec":null,"references":[{"kind":"video","text":null}],
                 "turns":[{"index":2,"prompt":null}],"note":"by hand"}])");
  auto edited = store().get("conv_3");
  ASSERT_TRUE(edited) << edited.error().message;
  EXPECT_EQ(edited->prompt, "");
  EXPECT_EQ(edited->durationSec, 0);
  EXPECT_EQ(edited->references, std::vector<OmniReference>{{.kind = "video"}});
  ASSERT_EQ(edited->turns.size(), 1u);
  EXPECT_EQ(edited->turns[0].index, 2);
}

TEST_F(ConversationStoreTest, LookUpsAndAppendsToUnknownConversationsFail) {
  ASSERT_TRUE(store().save(conversation("conv_1", 1)));
  EXPECT_EQ(store().get("conv_2").error().message, "conversation conv_2 not found");
  EXPECT_EQ(store().getOrCreate({.conversationId = "conv_2"}).error().message, "conversation conv_2 not found");
  // An append reports its failure in two places: the index is -1, and saved holds the error.
  auto appended = store().appendTurn("conv_2", "x", "/v.mp4");
  EXPECT_EQ(appended.index, -1);
  ASSERT_FALSE(appended.saved);
  EXPECT_EQ(appended.saved.error().message, "conversation conv_2 not found");

  // With an id given, the stored conversation is returned and the new prompt is not applied; the
  // flag is false because nothing was created.
  auto continued = store().getOrCreate({.prompt = "other", .conversationId = "conv_1"});
  ASSERT_TRUE(continued);
  EXPECT_FALSE(continued->second);
  EXPECT_EQ(continued->first.prompt, "p") << "a continued conversation keeps what started it";
}

TEST_F(ConversationStoreTest, AppendsNumberTurnsFromTheCountBefore) {
  ASSERT_TRUE(store().save(conversation("conv_1", 1)));
  for (int expected : {0, 1, 2}) {
    // A new store makes each append, so the count must come from the file: with no turns stored
    // the index is 0, then 1 and 2.
    auto appended = store().appendTurn("conv_1", fmt::format("turn {}", expected), "/v.mp4");
    ASSERT_TRUE(appended.saved);
    EXPECT_EQ(appended.index, expected);
  }
}

TEST_F(ConversationStoreTest, SavingReplacesInPlaceAndDeletingAnUnknownIdChangesNoByte) {
  for (std::int64_t at : {1, 2, 3}) ASSERT_TRUE(store().save(conversation(fmt::format("conv_{}", at), at)));
  auto changed = conversation("conv_2", 2);
  changed.prompt = "changed";
  // A save with a known id overwrites that entry where it stands, so conv_2 stays at position 1
  // and the count at 3.
  ASSERT_TRUE(store().save(changed));
  auto onDisk = Json::parse(test::readAll(file()));
  ASSERT_EQ(onDisk.size(), 3u);
  EXPECT_EQ(onDisk[1]["prompt"], "changed");

  std::string before = test::readAll(file());
  test::CapturedStderr err;
  ASSERT_TRUE(store().remove("conv_9"));
  EXPECT_NE(err.finish().find("[Omni] Delete: conversation \"conv_9\" not found"), std::string::npos);
  EXPECT_EQ(test::readAll(file()), before);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores; bytes is the content of the store file.
struct CorruptCase {
  const char* name;
  const char* bytes;
};

class CorruptStore : public ConversationStoreTest, public ::testing::WithParamInterface<CorruptCase> {};

// The order of calls matters: list() and remove() report the damage and leave no second file, then
// getOrCreate(), which has to write, makes the backup and still fails. The folder is looked at
// before that call, since afterwards it holds the backup as well.
TEST_P(CorruptStore, IsBackedUpAndNeverOverwritten) {
  const std::string bytes = GetParam().bytes;
  writeStore(bytes);

  test::CapturedStderr err;
  auto listed = store().list();
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().message.starts_with("omni-conversations.json is corrupt: ")) << listed.error().message;
  EXPECT_NE(err.finish().find("[Omni] omni-conversations.json is unparseable ("), std::string::npos);

  auto deleted = store().remove("conv_1");
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(deleted.error().message.starts_with("omni-conversations.json is corrupt, refusing to delete: "));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"omni-conversations.json"}) << "a delete makes no backup";

  // The clock at 1234 s supplies the suffix, so the backup's name is known in advance.
  auto created = store(1234s).getOrCreate({.prompt = "new"});
  ASSERT_FALSE(created);
  const std::string backup = file() + ".corrupt.1234";
  EXPECT_TRUE(created.error().message.starts_with("failed to persist conversation: omni-conversations.json is corrupt ("));
  EXPECT_TRUE(created.error().message.ends_with("); backed up to " + backup)) << created.error().message;
  EXPECT_EQ(test::readAll(backup), bytes);
  EXPECT_EQ(storeModeOf(backup), 0644u);
  EXPECT_EQ(test::readAll(file()), bytes) << "the store file is left as it was";

  // An append is refused as well: having a backup does not free the store to start over with an
  // empty list.
  EXPECT_FALSE(store().appendTurn("conv_1", "x", "/v.mp4").saved);
  EXPECT_EQ(test::readAll(file()), bytes);
}

// The first two are not valid JSON; the other three parse but have the wrong shape, and count as
// corrupt just the same. A createdAt of 1.5 is refused rather than cut to 1.
INSTANTIATE_TEST_SUITE_P(Stores, CorruptStore,
                         ::testing::Values(CorruptCase{"NotJson", "this is not json"},
                                           CorruptCase{"Truncated", "[{\"id\": \"conv_1\", \"createdAt\": 1"},
                                           CorruptCase{"ObjectNotList", "{\"id\": \"conv_1\"}"},
                                           CorruptCase{"WrongMemberType", "[{\"id\": \"conv_1\", \"turns\": \"many\"}]"},
                                           CorruptCase{"FractionalTime", "[{\"id\": \"conv_1\", \"createdAt\": 1.5}]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConversationStoreTest, ConcurrentAppendsNeverShareATurnIndex) {
  ASSERT_TRUE(store().save(conversation("conv_a", 1)));
  ASSERT_TRUE(store().save(conversation("conv_b", 2)));
  constexpr int kThreads = 8;
  constexpr int kAppends = 12;
  // One list per thread, sized before the threads start, so they can record their results without
  // a lock.
  std::vector<std::vector<int>> indices(kThreads);
  {
    // The jthreads join when this block ends, so the results are read only after the last append.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Two store objects on one file, as separate callers would hold them, and a second
        // conversation written in between, so a lost update would show.
        ConversationStore own = store();
        for (int i = 0; i < kAppends; ++i) {
          auto appended = own.appendTurn(t % 2 ? "conv_a" : "conv_b", fmt::format("{}-{}", t, i), "/v.mp4");
          // A failed append is recorded as -100. As the smallest index in its set, it makes the
          // check for 0 as the first one fail.
          indices[t].push_back(appended.saved ? appended.index : -100);
        }
      });
    }
  }
  std::map<std::string, std::set<int>> seen;
  for (int t = 0; t < kThreads; ++t) {
    for (int index : indices[t]) {
      EXPECT_TRUE(seen[t % 2 ? "conv_a" : "conv_b"].insert(index).second) << "index " << index << " given twice";
    }
  }
  for (const char* id : {"conv_a", "conv_b"}) {
    auto got = store().get(id);
    ASSERT_TRUE(got);
    // Odd threads write to conv_a and even ones to conv_b: 4 threads with 12 appends each give 48
    // turns, numbered 0 to 47.
    const int expected = kThreads / 2 * kAppends;
    ASSERT_EQ(got->turns.size(), static_cast<size_t>(expected)) << "no append was lost";
    for (int i = 0; i < expected; ++i) EXPECT_EQ(got->turns[i].index, i);
    EXPECT_EQ(*seen[id].begin(), 0);
    EXPECT_EQ(*seen[id].rbegin(), expected - 1);
  }
}

}  // namespace
}  // namespace kx::genai
