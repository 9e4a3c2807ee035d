#pragma once
// Fetches one file into place only once its SHA-256, computed while it streams, matches.

#include <string>
#include <string_view>

#include "core/events.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/result.h"

namespace kx::ffmpeg {

// Streams `address` into "<destination>.tmp", sending "ffmpeg:download-progress" at most
// every 100 ms, and renames it to `destination` when its digest matches `expectedSha256`
// (any letter case). The ".tmp" file never outlives the call; the destination is
// touched only by the final rename.
Result<void> downloadFile(const HttpClient& client, const std::string& address, const std::string& destination,
                          std::string_view expectedSha256, FrontendEvents& events, std::stop_token stop);

}  // namespace kx::ffmpeg
