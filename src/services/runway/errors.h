#pragma once
// What a Runway error answer ({"error", "code"}) means as the call's error.

#include <string>
#include <string_view>

namespace kx::runway {

struct MappedError {
  std::string message;
  bool rateLimited = false;  // the page is told to wait before the call fails
};

// handleRunwayError's table: a body that is not the error answer, or whose "error" is
// empty, gives "API error (HTTP <status>): <body>". The stored keys are cut out of the body
// first: a server may echo the key it was sent.
MappedError mapRunwayError(long status, std::string_view body);

}  // namespace kx::runway
