#pragma once
// The Omni conversations: one JSON file in the data directory, a conversation per first
// generation and a turn per saved video. The file is only ever replaced whole, and one that
// cannot be parsed is never overwritten: saving backs it up and fails instead, so a user's
// history is not lost to a bug or a half-finished edit by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx::genai {

// "image", "audio" (a voice), "video" or "text". Also what the page sends: a null from it
// is as good as a missing member.
struct OmniReference {
  std::string kind;
  std::string filePath;
  std::string text;
  static constexpr JsonRecordRules kJsonRules{.reading = JsonReading::Stored, .omitWhenEmpty = "filePath text"};
  KX_JSON_RECORD(OmniReference, kind, filePath, text)
  bool operator==(const OmniReference&) const = default;
};

struct OmniConversationTurn {
  int index = 0;
  std::string prompt;
  std::string resultPath;
  std::int64_t createdAt = 0;
  static constexpr JsonRecordRules kJsonRules{.reading = JsonReading::Stored};
  KX_JSON_RECORD(OmniConversationTurn, index, prompt, resultPath, createdAt)
  bool operator==(const OmniConversationTurn&) const = default;
};

struct OmniConversation {
  std::string id;
  std::int64_t createdAt = 0;  // Unix seconds
  std::string prompt;
  std::string aspectRatio;
  int durationSec = 0;
  std::vector<OmniReference> references;
  std::vector<OmniConversationTurn> turns;
  static constexpr JsonRecordRules kJsonRules{.reading = JsonReading::Stored, .nullWhenEmpty = "references turns"};
  KX_JSON_RECORD(OmniConversation, id, createdAt, prompt, aspectRatio, durationSec, references, turns)
  bool operator==(const OmniConversation&) const = default;
};

// What a conversation starts from: the first request after its defaults.
struct ConversationStart {
  std::string prompt;
  std::vector<OmniReference> references;
  int durationSec = 0;
  std::string aspectRatio;
  std::string conversationId;  // empty: start a new one
};

// The outcome of an append: the new turn's index even when only the save failed (the
// caller reports that index), -1 when the conversation could not be loaded.
struct AppendedTurn {
  int index = -1;
  Result<void> saved;
};

class ConversationStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `path` is the store file; `now` is asked for creation and turn times.
  explicit ConversationStore(std::string path, Clock now = std::chrono::system_clock::now);

  [[nodiscard]] const std::string& path() const { return path_; }

  // Newest first by createdAt; the file keeps the order conversations were first stored.
  Result<std::vector<OmniConversation>> list() const;
  Result<OmniConversation> get(const std::string& id) const;
  // Replaces the conversation with the same id in place, or adds it at the end.
  Result<void> save(const OmniConversation& conversation) const;
  Result<void> remove(const std::string& id) const;

  // The conversation to continue, or a new one stored from `start`; the flag says new.
  Result<std::pair<OmniConversation, bool>> getOrCreate(const ConversationStart& start) const;
  // Look-up, addition and save as one step, so two appends never share an index.
  AppendedTurn appendTurn(const std::string& id, const std::string& prompt, const std::string& resultPath) const;
  // Every turn's video path offered to `relocate`, which gives the path it now has or
  // nothing to leave it; the file is written once when any changed, all under the lock.
  using Relocation = std::function<std::optional<std::string>(const std::string& resultPath)>;
  Result<void> relocateResults(const Relocation& relocate) const;

 private:
  Result<std::vector<OmniConversation>> loadLocked() const;
  Result<void> saveLocked(const OmniConversation& conversation) const;

  std::string path_;
  Clock now_;
};

}  // namespace kx::genai
