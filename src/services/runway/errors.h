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
// empty, gives "API error (HTTP <status>): <body>".
MappedError mapRunwayError(long status, std::string_view body);

// `text` with every occurrence of `key` replaced: a server that echoes the request back
// must not put the key into an error text or a log line.
std::string withoutKey(std::string text, std::string_view key);

}  // namespace kx::runway
