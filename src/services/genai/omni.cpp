// GenerateOmniVideo and EditOmniVideo: the checks, the conversation, the request body and
// the events around one Omni job (the job itself is in omni_job.cpp).

#include "services/genai/omni.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "core/log.h"
#include "core/text.h"
#include "services/genai/omni_body.h"
#include "services/genai/omni_references.h"
#include "services/preferences.h"

namespace kx::genai {
namespace {

// Both models are reached through the same job code: runJob only takes the model string, so
// generation and edit differ in this value and in the body sent with it.
constexpr const char* kGenerateModel = "models/gemini-omni-flash:predictLongRunning";
constexpr const char* kEditModel = "models/gemini-omni-flash:editVideoLongRunning";
// Start of the error event that finish sends when the video is on disk but its turn could not be
// stored; the call itself still returns a result.
constexpr const char* kPersistFailure = "Saved video, but failed to persist conversation history: ";

// Reading the settings cannot fail; the result type is the method table's.
Avatar avatarOf(PreferencesService& prefs) {
  OmniSettings settings = prefs.GetOmniSettings().value_or(OmniSettings{});
  return {.enabled = settings.avatarEnabled,
          .imagePath = settings.avatarRefImagePath,
          .voicePath = settings.avatarRefAudioPath};
}

// Text references carry no file, so entries with an empty path are dropped before the list goes to
// acquire. The order of the rest is kept.
std::vector<std::string> pathsOf(const std::vector<OmniReference>& references) {
  std::vector<std::string> paths;
  for (const auto& reference : references) {
    if (!reference.filePath.empty()) paths.push_back(reference.filePath);
  }
  return paths;
}

}  // namespace

// Only a reference to `api` is kept, so it must outlive this object.
OmniVideos::OmniVideos(GoogleApi& api, std::string storePath, std::string outputRoot)
    : api_(api), store_(std::move(storePath)), outputRoot_(std::move(outputRoot)) {}

Result<std::vector<OmniConversation>> OmniVideos::ListOmniConversations() { return store_.list(); }

Result<void> OmniVideos::DeleteOmniConversation(const std::string& id) { return store_.remove(id); }

// Takes the request by value because duration and aspect ratio are normalised in place. The steps
// run from cheap to costly: hold, key, plain checks, file lease, file checks, conversation, body,
// job. A request refused by an early step therefore leaves no conversation behind and submits
// nothing.
Result<OmniGenerateResult> OmniVideos::GenerateOmniVideo(OmniGenerateRequest request) {
  log::linef("[Omni] GenerateOmniVideo: promptLen={} refs={} aspect={} duration={} useAvatar={} conv={}",
             request.prompt.size(), request.references.size(), quote(request.aspectRatio), request.durationSec,
             request.useAvatar, quote(request.conversationId));
  // Held first, so the call's every event names its job and a busy id costs nothing.
  auto hold = api_.hold(request.job, api_.settings().jobDeadline);
  if (!hold) return failed(request.conversationId, hold.error());
  auto key = api_.key();
  if (!key) {
    log::linef("[Omni] API key error: {}", key.error().message);
    return failed("", key.error());
  }
  // Errors raised before the conversation is resolved carry this id, which is empty when a new
  // conversation was asked for. Later errors carry the resolved one.
  const std::string& requested = request.conversationId;
  if (request.prompt.empty() && request.references.empty()) {
    return failed(requested, Error{"Omni requires either a prompt or at least one reference"});
  }
  // For example 0, the default, and 12 both become 10, while 1 and 10 stay. The corrected value is
  // written back to the request because the conversation stores it and later edits read it from
  // there.
  if (request.durationSec < 1 || request.durationSec > 10) request.durationSec = 10;
  if (request.aspectRatio.empty()) request.aspectRatio = "9:16";
  // Refused before any lease is taken or any file read.
  if (auto counted = checkImageCount(request.references); !counted) return failed(requested, counted.error());

  // Kept apart from the request's references: only the latter are validated and stored with the
  // conversation, while the avatar's are added to this one body.
  auto avatar = avatarReferences(avatarOf(api_.prefs()), request.useAvatar);
  std::vector<std::string> paths = pathsOf(request.references);
  std::ranges::copy(pathsOf(avatar), std::back_inserter(paths));
  // One acquire covers the request's files and the avatar's. It comes before checkReferences and
  // the body building, and the lease made from it lives until the call returns, so both run under
  // it.
  auto release = api_.acquire(paths);
  if (!release) return failed(requested, release.error());
  fileaccess::Lease lease(std::move(*release));

  if (auto checked = checkReferences(request.references); !checked) {
    log::linef("[Omni] Reference validation failed: {}", quote(checked.error().message));
    return failed(requested, checked.error());
  }
  // Comes after every check of the request, so that a refused one does not create a conversation.
  // A failure further down leaves the conversation in the store, without a turn from this call.
  auto resolved = store_.getOrCreate({.prompt = request.prompt,
                                      .references = request.references,
                                      .durationSec = request.durationSec,
                                      .aspectRatio = request.aspectRatio,
                                      .conversationId = request.conversationId});
  if (!resolved) {
    log::linef("[Omni] Failed to resolve conversation: {}", quote(resolved.error().message));
    return failed(requested, resolved.error());
  }
  // These names refer into `resolved`, as does `id` below, so `resolved` must stay alive and
  // unmoved until the return.
  const auto& [conversation, isNew] = *resolved;
  const std::string& id = conversation.id;

  progress(id, "preparing", 5, "Preparing references...");
  // The combined list serves only to size the body's reservation; the parts are added by the two
  // loops below, the request's first and then the avatar's, each with its own log line.
  std::vector<OmniReference> everything = request.references;
  std::ranges::copy(avatar, std::back_inserter(everything));
  // The empty id makes this a generation body, also when an existing conversation is being
  // continued.
  OmniBody body("", request.prompt, everything);
  for (const auto& reference : request.references) {
    if (auto added = body.add(reference); !added) {
      log::linef("[Omni] Failed to build request body: {}", quote(added.error().message));
      return failed(id, added.error());
    }
  }
  for (const auto& reference : avatar) {
    if (auto added = body.add(reference); !added) {
      log::linef("[Omni] Failed to attach avatar references: {}", quote(added.error().message));
      return failed(id, added.error());
    }
  }
  // The avatar mark follows the references actually found, not request.useAvatar: with the option
  // on but no avatar references the mark is left out. finish consumes the body, hence the move.
  std::string text = std::move(body).finish(
      !avatar.empty(), omniParameters(request.aspectRatio, request.durationSec, request.negativePrompt));

  progress(id, "submitting", 10, "Submitting to Gemini Omni...");
  // The deadline belongs to the hold taken at the top, so time spent on checks and on reading
  // files counts against the job too.
  auto video = runJob(*key, kGenerateModel, std::move(text), id, hold->deadline());
  if (!video) {
    log::linef("[Omni] Generation failed for conversation {}: {}", id, quote(video.error().message));
    return failed(id, video.error());
  }
  auto result = finish(id, request.prompt, *video, "[Omni] Failed to persist conversation turn: ");
  if (isNew) {
    log::linef("[Omni] Created conversation {} with initial turn -> {}", id, video->path);
  } else {
    log::linef("[Omni] Appended turn {} to conversation {} -> {}", result.turnIndex, id, video->path);
  }
  return result;
}

// Works on the conversation's stored state instead of on request fields: the latest turn's video
// is the thing to change, and references, aspect ratio and duration come from the conversation. On
// success the new video becomes the last turn, so the next edit builds on it.
Result<OmniGenerateResult> OmniVideos::EditOmniVideo(const OmniEditTurn& turn) {
  log::linef("[Omni] EditOmniVideo: conv={} instructionLen={}", quote(turn.conversationId), turn.instruction.size());
  const std::string& id = turn.conversationId;
  auto hold = api_.hold(turn.job, api_.settings().jobDeadline);
  if (!hold) return failed(id, hold.error());
  auto key = api_.key();
  if (!key) {
    log::linef("[Omni] API key error: {}", key.error().message);
    return failed(id, key.error());
  }
  if (id.empty()) return failed("", Error{"conversationId is required for edits"});
  if (turn.instruction.empty()) return failed(id, Error{"edit instruction is required"});

  // A loaded conversation is needed before any path is known, so unlike in generation the store is
  // read ahead of the lease.
  auto conversation = store_.get(id);
  if (!conversation) {
    log::linef("[Omni] Failed to load conversation {}: {}", quote(id), quote(conversation.error().message));
    return failed(id, conversation.error());
  }
  std::vector<std::string> paths = pathsOf(conversation->references);
  std::ranges::copy(pathsOf(avatarReferences(avatarOf(api_.prefs()), true)),
                    std::back_inserter(paths));
  auto release = api_.acquire(paths);
  if (!release) return failed(id, release.error());
  fileaccess::Lease lease(std::move(*release));

  // Guards the back() below, which is undefined on an empty vector. A conversation gets here
  // without turns when its first generation failed after the conversation was created.
  if (conversation->turns.empty()) {
    return failed(id, Error{"conversation has no prior turns to edit — generate an initial video first"});
  }
  const std::string& latest = conversation->turns.back().resultPath;
  // Looked at before any progress is sent, so a vanished video yields advice to start a new
  // conversation instead of the body builder's plain file error.
  struct stat st {};
  if (::stat(latest.c_str(), &st) != 0) {
    Error gone{fmt::format(
        "previous video for this conversation no longer exists on disk ({}) — start a new conversation", latest)};
    log::linef("[Omni] {}", gone.message);
    return failed(id, gone);
  }

  progress(id, "preparing", 5, "Preparing edit...");
  // The video to change goes ahead of the conversation's references. Its kind sends it through the
  // same inline path as the others, so the 20 MB limit applies to it as well.
  std::vector<OmniReference> everything{{.kind = "video", .filePath = latest}};
  std::ranges::copy(conversation->references, std::back_inserter(everything));
  // The non-empty id, checked above, is what turns this into an edit body.
  OmniBody body(id, turn.instruction, everything);
  for (const auto& reference : everything) {
    if (auto added = body.add(reference); !added) {
      log::linef("[Omni] Failed to build edit body: {}", quote(added.error().message));
      return failed(id, added.error());
    }
  }
  // Repeats the format stored with the conversation, so an edit keeps the shape and length of the
  // original request. No negative prompt is given, so that parameter is absent.
  std::string text =
      std::move(body).finish(false, omniParameters(conversation->aspectRatio, conversation->durationSec));

  progress(id, "submitting", 10, "Submitting edit to Gemini Omni...");
  auto video = runJob(*key, kEditModel, std::move(text), id, hold->deadline());
  if (!video) {
    log::linef("[Omni] Edit failed for conversation {}: {}", id, quote(video.error().message));
    return failed(id, video.error());
  }
  auto result = finish(id, turn.instruction, *video, "[Omni] Failed to persist edit turn: ");
  log::linef("[Omni] Appended edit turn {} to conversation {} -> {}", result.turnIndex, id, video->path);
  return result;
}

// Cannot fail, because the video is already saved when it runs. The turn is appended first, since
// both the event and the result carry its index, and the final progress comes last.
OmniGenerateResult OmniVideos::finish(const std::string& conversationId, const std::string& prompt,
                                      const Video& video, std::string_view persistLog) {
  auto appended = store_.appendTurn(conversationId, prompt, video.path);
  if (!appended.saved) {
    log::linef("{}{}", persistLog, appended.saved.error().message);
    (void)failed(conversationId, Error{kPersistFailure + appended.saved.error().message});
  }
  api_.events().EmitToFrontend<events::OmniTurnCompleted>(
      {.conversationId = conversationId, .turnIndex = appended.index, .resultPath = video.path});
  progress(conversationId, "done", 100, "Done");
  return {.conversationId = conversationId, .turnIndex = appended.index, .filePath = video.path,
          .mimeType = video.mimeType};
}

void OmniVideos::progress(const std::string& conversationId, std::string_view phase, double percent,
                          std::string_view message) {
  // The text is sent as both message and status, and `done` is true for the phase "done" alone, so
  // a phase spelled differently would never mark the end.
  api_.events().EmitToFrontend<events::OmniProgressed>({.conversationId = conversationId,
                                                        .phase = std::string(phase),
                                                        .percent = JsonNumber::wholeAsInteger(percent),
                                                        .message = std::string(message),
                                                        .status = std::string(message),
                                                        .done = phase == "done"});
}

// Pairs the event with the return value, so that a caller writing `return failed(...)` cannot
// forget one of them. The event copies the message before the error is moved out.
std::unexpected<Error> OmniVideos::failed(const std::string& conversationId, Error error) {
  api_.events().EmitToFrontend<events::OmniFailed>({.conversationId = conversationId, .message = error.message});
  return std::unexpected(std::move(error));
}

}  // namespace kx::genai
