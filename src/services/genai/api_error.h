#pragma once
// What an API error answer means for the page: the "genai:error" event's code and text,
// and the error the call returns.

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::genai {

// The provider's page for keys, named in the 403 text.
inline constexpr const char* kDeveloperSite = "https://aistudio.google.com/apikey";

struct MappedError {
  std::string code;          // the event's "code"
  std::string eventMessage;  // the event's "message"
  std::string error;         // the call's error
};

// The stored keys are cut out of the body first: Google quotes a key it refuses.
MappedError mapAPIError(long status, std::string_view body);

// A body for a message or a log line, the stored keys cut out: longer than `limit` bytes,
// its first `limit` bytes followed by "...(truncated)".
std::string shortenBody(std::string_view body, size_t limit = 500);

}  // namespace kx::genai
