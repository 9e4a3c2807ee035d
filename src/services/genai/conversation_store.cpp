/*
 * Each operation reads the store file afresh and nothing is cached in the object, so several store
 * objects in one process see each other's changes. The methods that touch the file hold the
 * process-wide lock from reading to writing and work through helpers that take no lock themselves;
 * getOrCreate goes through get and save instead, because the mutex is not recursive. Writers
 * change the decoded list and pass all of it, encoded again, to replaceFileAtomic. A missing or
 * zero-length file counts as an empty list, while one that does not decode is an error for readers
 * and writers alike.
 */
#include "services/genai/conversation_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace kx::genai {
namespace {

// One lock for the store file in the whole process, whichever store object reaches it:
// a read-modify-write of the file must never interleave with another.
std::mutex& storeMutex() {
  // A function-local static is built on first use, and the language makes that construction
  // thread-safe.
  static std::mutex mutex;
  return mutex;
}

// Thousands of conversations are a few MiB; a file past this was not written by us.
constexpr size_t kMaxStoreBytes = 64u << 20;

// The file's bytes, or nothing when there is no file.
Result<std::optional<std::string>> readStoreFile(const std::string& path) {
  // Only ENOENT counts as "no file". Any other stat failure goes on to readFile, so a store that
  // exists but cannot be reached is not taken for an empty one.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::optional<std::string>{};
  return readFile(path, kMaxStoreBytes);
}

// A JSON null is accepted as an empty list; an object or a number is refused with its type named
// in the message. The conversion to records throws on a member of the wrong type, and the catch
// turns that into a Result, since callers look for errors only there.
Result<std::vector<OmniConversation>> decodeStore(std::string_view bytes) {
  Json parsed = TRY(parseJsonLimited(bytes));
  if (parsed.is_null()) return std::vector<OmniConversation>{};
  if (!parsed.is_array()) return failf("the store is a JSON {}, not a list of conversations", parsed.type_name());
  try {
    return parsed.get<std::vector<OmniConversation>>();
  } catch (const Json::exception& e) {
    return fail(withoutJsonTag(e.what()));
  }
}

std::string encodeStore(const std::vector<OmniConversation>& conversations) {
  OrderedJson list = OrderedJson::array();
  for (const auto& conversation : conversations) list.push_back(conversation);
  // With the replace handler, invalid UTF-8 in a prompt or path is written as U+FFFD. The default
  // handler would throw out of the save instead.
  return list.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

// The cast drops the fraction, so 1.9 s after the epoch gives 1, and conversations made within one
// second share a createdAt.
std::int64_t unixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

ConversationStore::ConversationStore(std::string path, Clock now) : path_(std::move(path)), now_(std::move(now)) {}

// The caller must hold storeMutex(). The bytes come in two layers: a failed Result is a read
// error, an empty optional inside a good one is a missing file, hence the double dereference.
Result<std::vector<OmniConversation>> ConversationStore::loadLocked() const {
  auto bytes = readStoreFile(path_);
  if (!bytes) return std::unexpected(bytes.error().wrap("failed to read omni-conversations.json"));
  if (!*bytes || (*bytes)->empty()) return std::vector<OmniConversation>{};
  auto conversations = decodeStore(**bytes);
  if (!conversations) {
    log::linef("[Omni] omni-conversations.json is unparseable ({}); returning empty list. File: {}",
               conversations.error().message, path_);
    return std::unexpected(conversations.error().wrap("omni-conversations.json is corrupt"));
  }
  return conversations;
}

Result<std::vector<OmniConversation>> ConversationStore::list() const {
  std::vector<OmniConversation> conversations;
  {
    std::lock_guard lock(storeMutex());
    conversations = TRY(loadLocked());
  }
  // The list is a private copy by now, so the lock is already released. A stable sort keeps file
  // order among equal times: 5, 9, 5 becomes 9, the first 5, the second 5.
  std::stable_sort(conversations.begin(), conversations.end(),
                   [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
  return conversations;
}

Result<OmniConversation> ConversationStore::get(const std::string& id) const {
  std::lock_guard lock(storeMutex());
  auto conversations = TRY(loadLocked());
  auto found = std::ranges::find(conversations, id, &OmniConversation::id);
  if (found == conversations.end()) return failf("conversation {} not found", id);
  return std::move(*found);
}

Result<void> ConversationStore::save(const OmniConversation& conversation) const {
  // An empty id could never be continued later, since getOrCreate reads it as a request for a new
  // conversation.
  if (conversation.id.empty()) return fail("omniSave: conversation has no ID");
  std::lock_guard lock(storeMutex());
  return saveLocked(conversation);
}

// The caller must hold storeMutex(). The file is read again here, so a caller passes just one
// conversation and the others in the file are carried over.
Result<void> ConversationStore::saveLocked(const OmniConversation& conversation) const {
  std::string folder = std::filesystem::path(path_).parent_path().string();
  // A bare file name has no parent path, and then there is no folder to create.
  if (!folder.empty()) TRY_WITH(makeDirs(folder, 0755), "omniSave: failed to create config dir");
  auto bytes = readStoreFile(path_);
  if (!bytes) return std::unexpected(bytes.error().wrap("omniSave: failed to read existing store"));

  std::vector<OmniConversation> conversations;
  if (*bytes && !(*bytes)->empty()) {
    auto decoded = decodeStore(**bytes);
    if (!decoded) {
      // The unreadable file may be the user's only copy of their history: keep it as it
      // is and put its bytes aside, rather than replace it with what this process knows.
      auto backup = setAsideCorrupt(path_, **bytes, conversation.createdAt, 0644);
      // Whether or not the backup succeeds, the save ends in an error, so the caller knows the
      // conversation was not stored.
      if (!backup) {
        log::linef("[Omni] Failed to back up corrupt conversations file: {}", backup.error().message);
        return failf("omni-conversations.json is corrupt ({})", decoded.error().message);
      }
      log::linef("[Omni] Backed up corrupt conversations file to {}", *backup);
      return failf("omni-conversations.json is corrupt ({}); backed up to {}", decoded.error().message, *backup);
    }
    conversations = std::move(*decoded);
  }

  auto same = std::ranges::find(conversations, conversation.id, &OmniConversation::id);
  if (same != conversations.end()) {
    *same = conversation;
  } else {
    conversations.push_back(conversation);
  }
  TRY_WITH(replaceFileAtomic(path_, encodeStore(conversations), 0644), "omniSave: failed to atomically replace store");
  return {};
}

Result<void> ConversationStore::remove(const std::string& id) const {
  if (id.empty()) return fail("omniDelete: empty id");
  std::lock_guard lock(storeMutex());
  auto bytes = readStoreFile(path_);
  if (!bytes) return std::unexpected(bytes.error().wrap("omniDelete: failed to read store"));
  // Deleting what is not there succeeds: a missing file, an empty one and an unknown id all return
  // without writing.
  if (!*bytes) {
    log::linef("[Omni] Delete requested but no store file exists at {}", path_);
    return {};
  }
  if ((*bytes)->empty()) return {};
  auto conversations = decodeStore(**bytes);
  if (!conversations) return std::unexpected(conversations.error().wrap("omni-conversations.json is corrupt, refusing to delete"));

  auto removed = std::erase_if(*conversations, [&](const OmniConversation& c) { return c.id == id; });
  if (removed == 0) {
    log::linef("[Omni] Delete: conversation {} not found", quote(id));
    return {};
  }
  TRY_WITH(replaceFileAtomic(path_, encodeStore(*conversations), 0644), "omniDelete: rename failed");
  log::linef("[Omni] Deleted conversation {}", quote(id));
  return {};
}

Result<std::pair<OmniConversation, bool>> ConversationStore::getOrCreate(const ConversationStart& start) const {
  // An id that is given but unknown is get's error; it does not start a new conversation.
  if (!start.conversationId.empty()) return std::pair{TRY(get(start.conversationId)), false};
  // One clock reading serves both fields: 1.5 s after the epoch gives the id conv_1500000000 and a
  // createdAt of 1.
  auto now = now_();
  OmniConversation conversation{
      .id = fmt::format("conv_{}", std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()),
      .createdAt = unixSeconds(now),
      .prompt = start.prompt,
      .aspectRatio = start.aspectRatio,
      .durationSec = start.durationSec,
      .references = start.references,
  };
  // save takes the lock itself, so it must not be held here.
  TRY_WITH(save(conversation), "failed to persist conversation");
  return std::pair{std::move(conversation), true};
}

AppendedTurn ConversationStore::appendTurn(const std::string& id, const std::string& prompt,
                                           const std::string& resultPath) const {
  std::lock_guard lock(storeMutex());
  auto conversations = loadLocked();
  if (!conversations) return {-1, std::unexpected(conversations.error())};
  auto found = std::ranges::find(*conversations, id, &OmniConversation::id);
  if (found == conversations->end()) return {-1, failf("conversation {} not found", id)};
  // The index is the count before the addition: the first turn gets 0, and a conversation with
  // three turns gives the next one 3.
  int index = static_cast<int>(found->turns.size());
  found->turns.push_back({.index = index, .prompt = prompt, .resultPath = resultPath, .createdAt = unixSeconds(now_())});
  // saveLocked rereads the file under the same lock, so it finds the state loaded above and swaps
  // in the longer conversation by id.
  return {index, saveLocked(*found)};
}

Result<void> ConversationStore::relocateResults(const Relocation& relocate) const {
  std::lock_guard lock(storeMutex());
  auto conversations = TRY(loadLocked());
  bool changed = false;
  for (auto& conversation : conversations) {
    for (auto& turn : conversation.turns) {
      if (auto moved = relocate(turn.resultPath)) {
        turn.resultPath = std::move(*moved);
        changed = true;
      }
    }
  }
  // Without a change the file is left untouched, and a missing store is not created. Otherwise the
  // whole list is written directly, as saveLocked handles one conversation at a time.
  if (!changed) return {};
  TRY_WITH(replaceFileAtomic(path_, encodeStore(conversations), 0644), "failed to rewrite omni-conversations.json");
  return {};
}

}  // namespace kx::genai
