/*
 * Turns an HTTP error answer into the call's message. The body is redacted before it is parsed, so
 * the extracted text and the raw fallback both come from the redacted copy.
 */
#include "services/runway/errors.h"

#include <fmt/format.h>

#include "core/json.h"
#include "core/key_redaction.h"

namespace kx::runway {

MappedError mapRunwayError(long status, std::string_view raw) {
  const std::string body = keys::redact(raw);
  std::string error;
  if (auto parsed = parseJsonLimited(body); parsed && parsed->is_object()) {
    auto it = parsed->find("error");
    if (it != parsed->end() && it->is_string()) error = it->get<std::string>();
  }
  if (error.empty()) return {fmt::format("API error (HTTP {}): {}", status, body)};
  switch (status) {
    // The server's text is dropped here in favour of what the user can do.
    case 401: return {"invalid API key — update it in AI Generate → API Keys"};
    case 403: return {"forbidden: " + error};
    case 422: return {"invalid request: " + error};
    case 429: return {"rate limited: " + error, true};
    default: return {fmt::format("API error ({}): {}", status, error)};
  }
}

}  // namespace kx::runway
