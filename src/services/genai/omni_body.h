#pragma once
// The JSON body of an Omni job, written as text while it is built. Each reference file is
// read in pieces and its base64 appended straight to the body, so a 20 MB reference costs
// its encoded size once, not the file plus its encoding plus a JSON tree plus the
// serialised copy of that tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/genai/conversation_store.h"

namespace kx::genai {

class OmniBody {
 public:
  // A generation body when `conversationId` is empty, an edit body otherwise; `text` is
  // the first part (the prompt or the instruction), sent even when empty. The body's room
  // is reserved up front for the encoded size of `references` as they are now.
  OmniBody(std::string_view conversationId, std::string_view text, const std::vector<OmniReference>& references);

  // Appends the reference's part: its text, or its file inline with its type; nothing for
  // an empty text, an empty path or an unknown kind (logged). After an error the body is
  // not to be used.
  Result<void> add(const OmniReference& reference);

  // Closes the body: `avatar` marks the content as carrying the avatar's parts.
  std::string finish(bool avatar, const OrderedJson& parameters) &&;

 private:
  Result<void> addFile(const OmniReference& reference);

  std::string body_;
};

// "parameters" of a generation: the negative prompt only when there is one.
OrderedJson omniParameters(std::string_view aspectRatio, int durationSec, std::string_view negativePrompt = {});

}  // namespace kx::genai
