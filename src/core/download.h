#pragma once
// A generated video fetched from the address the API names, streamed straight to its file:
// never held whole in memory, never larger than its cap (an address that sends for ever
// must not fill the disk), never seen half-written (it grows under "<path>.part" and takes
// its name only once complete and flushed; any failure removes the part), and published
// only when its first bytes are a video container's.

#include <cstdint>
#include <string>

#include "core/http_client.h"
#include "core/result.h"
#include "core/cancel.h"

namespace kx {

inline constexpr uint64_t kMaxVideoBytes = uint64_t{2} << 30;

struct DownloadRequest {
  std::string address;
  // The key's header, sent only where keyMayGoTo(base, address) allows; none when `key`
  // is empty (an address the API hands out must then do without it).
  std::string keyHeader;
  std::string key;
  std::string base;  // the API base
  // An answer 200 that is a web page (text/html: a portal's or a storage host's error
  // page) is no file: it is returned like any other failed status, with no file left.
  bool refuseWebPage = false;
  // A body announced or grown past this fails the download; the 2 GiB default is far
  // above any generated clip.
  uint64_t maxBytes = kMaxVideoBytes;
};

// The call's own words for each way a download fails.
struct DownloadWords {
  std::string cancelled;   // the deadline ended (cancelled or expired)
  std::string sendFailed;  // no answer
  std::string readFailed;  // the body broke off
  std::string saveFailed;  // the file could not be written
};

struct Downloaded {
  long status = 0;
  std::string contentType;
  uint64_t bytes = 0;       // written to the file (status 200 only)
  std::string errorStart;   // the first 1,024 bytes of an answer other than 200
};

// A 200 answer ends at `path` (mode 0644); any other status leaves no file and is returned
// for the caller to word. Errors beyond the words': "<sendFailed>: the file is larger than
// the N bytes allowed" and "the service returned a file that is not a video". Redirects are followed here, at most 10, so that every hop is
// judged for the key again (libcurl would carry the header to any host), and an https
// address may lead only to another https one.
Result<Downloaded> downloadToFile(const HttpClient& client, const DownloadRequest& request, const Deadline& deadline,
                                  const std::string& path, const DownloadWords& words);

}  // namespace kx
