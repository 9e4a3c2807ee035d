/*
 * Streams one request into an ApiAnswer, using whether the head callback ran to choose between
 * returning an error and returning an answer marked broken.
 */
#include "core/api_answer.h"

namespace kx {

Result<ApiAnswer> receiveAnswer(const HttpClient& client, const HttpRequest& request, size_t cap) {
  ApiAnswer answer;
  bool answered = false;
  auto head = client.stream(
      request,
      [&](const HttpHead& h) -> Result<void> {
        answered = true;
        answer.status = h.status;
        answer.contentType = h.contentType;
        answer.headers = h.headers;
        if (h.contentLength > 0 && static_cast<unsigned long long>(h.contentLength) > cap) {
          return failf("answer of {} bytes is larger than the {} bytes allowed", h.contentLength, cap);
        }
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        // Checked before appending: with a cap of 10 and 8 bytes held, a chunk of 3 is refused.
        if (answer.body.size() + chunk.size() > cap) return failf("answer larger than the {} bytes allowed", cap);
        answer.body.append(chunk);
        return {};
      });
  if (!head) {
    if (!answered) return std::unexpected(head.error());
    // A partial body is dropped, so a broken answer keeps its status and headers only.
    answer.body.clear();
    answer.broken = head.error();
  }
  return answer;
}

}  // namespace kx
