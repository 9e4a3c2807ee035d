#pragma once
// Omni videos: GenerateOmniVideo makes a video from a prompt and reference files and
// starts or continues a conversation; EditOmniVideo asks for a change of the
// conversation's latest video. Each submits a long-running job through the shared API
// access, polls it, saves the video with its provenance record in the generated-output
// store, where every other generation lasts, and appends a turn to the conversation store.
// They report through "omni:progress", "omni:error" and "omni:turn-complete".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/genai/api.h"
#include "services/genai/conversation_store.h"
#include "services/genai/omni_poll.h"

namespace kx::genai {

struct OmniGenerateRequest {
  std::string prompt;
  std::vector<OmniReference> references;
  int durationSec = 0;        // outside 1 to 10: 10
  std::string aspectRatio;    // empty: "9:16"
  std::string negativePrompt;
  bool useAvatar = false;
  std::string conversationId;  // empty: start a new conversation
  std::string job;             // the page's name for this call, which CancelGeneration takes
  KX_JSON_RECORD(OmniGenerateRequest, prompt, references, durationSec, aspectRatio, negativePrompt, useAvatar,
                 conversationId, job)
};

struct OmniEditTurn {
  std::string conversationId;
  std::string instruction;
  std::string job;
  KX_JSON_RECORD(OmniEditTurn, conversationId, instruction, job)
};

struct OmniGenerateResult {
  std::string conversationId;
  int turnIndex = 0;
  std::string filePath;
  std::string mimeType;
  KX_JSON_RECORD(OmniGenerateResult, conversationId, turnIndex, filePath, mimeType)
};

// The ai_origin of an Omni video's record.
inline constexpr const char* kOmniOrigin = "Google Gemini Omni";

class OmniVideos {
 public:
  // `storePath` is the conversation store's file, `outputRoot` the generated-output store.
  OmniVideos(GoogleApi& api, std::string storePath, std::string outputRoot);

  Result<OmniGenerateResult> GenerateOmniVideo(OmniGenerateRequest request);
  Result<OmniGenerateResult> EditOmniVideo(const OmniEditTurn& turn);
  Result<std::vector<OmniConversation>> ListOmniConversations();
  Result<void> DeleteOmniConversation(const std::string& id);

  [[nodiscard]] const ConversationStore& store() const { return store_; }

  // Earlier versions saved the videos in the private temporary folder, which a reboot
  // empties: those still there move into the generated-output store and the conversations
  // follow them. A video already gone keeps its path; nothing here fails the caller.
  void moveTemporaryVideos();

 private:
  struct Video {
    std::string path;
    std::string mimeType;
  };
  // Submission, polls and the video, under the call's one deadline.
  Result<Video> runJob(const std::string& key, std::string_view model, std::string body,
                       const std::string& conversationId, const Deadline& deadline);
  Result<Video> poll(const std::string& key, const std::string& operation, const Deadline& deadline,
                     const std::string& conversationId);
  Result<Video> takeVideo(const std::string& key, const OmniOperation& op, std::string_view body,
                          const Deadline& deadline);
  Result<std::string> download(const std::string& key, const std::string& address, const Deadline& deadline);
  // A new video, made at the path given to `produce`, in the generated-output store.
  Result<std::string> store(const std::function<Result<void>(const std::string& path)>& produce);

  // The turn, its event and the last progress, once the video is saved; a turn that cannot
  // be stored is logged after `persistLog` and reported, and the call still succeeds.
  OmniGenerateResult finish(const std::string& conversationId, const std::string& prompt, const Video& video,
                            std::string_view persistLog);
  void progress(const std::string& conversationId, std::string_view phase, double percent, std::string_view message);
  // "omni:error", and the error back for the caller to return.
  std::unexpected<Error> failed(const std::string& conversationId, Error error);

  GoogleApi& api_;
  ConversationStore store_;
  std::string outputRoot_;
};

}  // namespace kx::genai
