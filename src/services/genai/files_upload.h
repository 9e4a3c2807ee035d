#pragma once
// Gemini's files API, for a file too large to send inline: the resumable upload (a start
// request that names the size and type and is answered with a session address, then the
// bytes streamed from an open file to that address), the wait while Google processes the
// file, and its removal afterwards so the user's media does not stay on Google's servers.
// The key goes only to the base's origin; the session address carries the upload itself
// and never gets it.

#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/result.h"
#include "services/genai/api.h"

namespace kx::genai {

struct GoogleFile {
  std::string name;  // "files/<id>"
  std::string uri;
  std::string mimeType;
  std::string state;  // "PROCESSING", "ACTIVE" or "FAILED"
};

struct FileUpload {
  int fd = -1;  // read from its current offset, `size` bytes
  unsigned long long size = 0;
  std::string mimeType;
  std::string displayName;
};

// "<scheme://host[:port]>/upload<path of the base>/files".
Result<std::string> uploadAddress(std::string_view base);
// The file record of an answer: {"file": {...}} when `wrapped`, the record itself when not.
// The name must be "files/" and a plain id, since it goes into addresses.
Result<GoogleFile> readGoogleFile(std::string_view answer, bool wrapped);

// Errors: the words' for the transport, api.handleAPIError's for an HTTP error, and
// "Google named an upload address on another host".
Result<GoogleFile> uploadFile(GoogleApi& api, const FileUpload& upload, const std::string& key,
                              const Deadline& deadline, const CallWords& words);
// Polls "<base>/<name>" every pollTick while the file is processing. Errors: "Google could
// not process the file: ..." for FAILED, the words' cancelled when the deadline ends.
Result<GoogleFile> awaitActive(GoogleApi& api, GoogleFile file, const std::string& key, const Deadline& deadline,
                               const CallWords& words);
// DELETE "<base>/<name>" under a short deadline of its own (the call's may be over, by a
// cancel); a failure is logged, never returned.
void deleteFile(GoogleApi& api, const std::string& name, const std::string& key);

}  // namespace kx::genai
