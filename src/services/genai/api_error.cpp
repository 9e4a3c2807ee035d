/*
 * Maps a failed HTTP answer to a code, a message for the page and an error for the caller. The
 * body is redacted before it is parsed, so the API's message is already redacted when it enters
 * those texts. Without a usable error object, the texts fall back to the HTTP status and a
 * shortened body.
 */
#include "services/genai/api_error.h"

#include <optional>

#include <fmt/format.h>

#include "core/json.h"
#include "core/key_redaction.h"

namespace kx::genai {

namespace {

struct ApiError {
  std::string message;
  std::string status;
};

// The API's {"error": {"code", "message", "status"}}; nothing when the body is not that
// or its message is empty.
std::optional<ApiError> readApiError(std::string_view body) {
  auto parsed = parseJsonLimited(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto error = parsed->find("error");
  if (error == parsed->end() || !error->is_object()) return std::nullopt;
  // A missing or non-string field reads as empty: that rejects the whole error for message, but is
  // accepted for status.
  auto text = [&](const char* name) {
    auto it = error->find(name);
    return it != error->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  ApiError out{text("message"), text("status")};
  if (out.message.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::string shortenBody(std::string_view raw, size_t limit) {
  // Redacted before it is cut: a key cut in two would pass any later redaction.
  std::string body = keys::redact(raw);
  // The limit leaves out the suffix, so a cut body ends up 14 bytes longer than limit.
  if (body.size() <= limit) return body;
  return body.substr(0, limit) + "...(truncated)";
}

MappedError mapAPIError(long status, std::string_view raw) {
  const std::string body = keys::redact(raw);
  auto api = readApiError(body);
  if (!api) {
    std::string text = shortenBody(body);
    return {fmt::format("HTTP_{}", status), fmt::format("Unexpected error (HTTP {}): {}", status, text),
            fmt::format("API error (HTTP {}): {}", status, text)};
  }
  const std::string& message = api->message;
  switch (status) {
    case 400:
      // Only a 400 is split further by the API's status word.
      if (api->status == "INVALID_ARGUMENT") return {"INVALID_ARGUMENT", message, "invalid request: " + message};
      return {"BAD_REQUEST", message, "bad request: " + message};
    case 401:
      return {"UNAUTHORIZED", "Invalid API key — update it in AI Generate → API Keys", "unauthorized: " + message};
    case 403:
      return {"FORBIDDEN", std::string("API key does not have access — check your key at ") + kDeveloperSite,
              "forbidden: " + message};
    case 404:
      return {"NOT_FOUND",
              "Model not available: " + message + ". The model may not have rolled out to your project yet.",
              "model not available (HTTP 404): " + message +
                  " — the requested model may not yet be exposed via the public Gemini API"};
    case 429:
      return {"RATE_LIMITED", "Rate limited — please wait and try again", "rate limited: " + message};
    default:
      // For example, a 503 with status "UNAVAILABLE" and message "overloaded" gives the code
      // "HTTP_503", shows "overloaded" on the page and returns "API error (503, UNAVAILABLE):
      // overloaded".
      return {fmt::format("HTTP_{}", status), message, fmt::format("API error ({}, {}): {}", status, api->status, message)};
  }
}

}  // namespace kx::genai
