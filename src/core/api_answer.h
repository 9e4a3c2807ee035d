#pragma once
// The answer of a web API's JSON call, collected under a cap: a hostile or broken server
// cannot make the app hold more than the cap, and a body that breaks off after its head
// arrived is told apart from a request that got no answer at all.

#include <cstddef>
#include <optional>
#include <string>

#include "core/http_client.h"
#include "core/result.h"

namespace kx {

struct ApiAnswer {
  long status = 0;
  std::string contentType;
  std::string body;
  HttpHeaders headers;
  // The head arrived but the body did not: it broke off, or passed the cap.
  std::optional<Error> broken;
};

// Sends `request` and collects its answer, whatever the status. An error only when no
// head arrived (the transport's words, "request cancelled" included).
Result<ApiAnswer> receiveAnswer(const HttpClient& client, const HttpRequest& request, size_t cap);

}  // namespace kx
