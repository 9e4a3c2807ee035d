/*
 * Loads libcurl at run time and hands out one shared table of its functions. open binds each
 * function by name and then starts the library; curlLibrary keeps the outcome and gives callers a
 * pointer they do not own.
 */
#include "core/curl_library.h"

#include "core/shared_library.h"

namespace kx {
namespace {

Result<CurlLibrary> open() {
  // The name curl's versions 7 and 8 share (its ABI has not changed).
  auto library = TRY_WITH(SharedLibrary::open("libcurl.so.4"), "HTTP requests need libcurl");
  CurlLibrary curl{};
  // A name that cannot be bound ends open with its error, so a table that is returned has every
  // one of these pointers set.
  TRY_VOID(library.bind("curl_easy_init", curl.easyInit));
  TRY_VOID(library.bind("curl_easy_cleanup", curl.easyCleanup));
  TRY_VOID(library.bind("curl_easy_setopt", curl.easySetopt));
  TRY_VOID(library.bind("curl_easy_getinfo", curl.easyGetinfo));
  TRY_VOID(library.bind("curl_easy_strerror", curl.easyStrerror));
  TRY_VOID(library.bind("curl_multi_init", curl.multiInit));
  TRY_VOID(library.bind("curl_multi_cleanup", curl.multiCleanup));
  TRY_VOID(library.bind("curl_multi_add_handle", curl.multiAddHandle));
  TRY_VOID(library.bind("curl_multi_remove_handle", curl.multiRemoveHandle));
  TRY_VOID(library.bind("curl_multi_perform", curl.multiPerform));
  TRY_VOID(library.bind("curl_multi_poll", curl.multiPoll));
  TRY_VOID(library.bind("curl_multi_wakeup", curl.multiWakeup));
  TRY_VOID(library.bind("curl_multi_info_read", curl.multiInfoRead));
  TRY_VOID(library.bind("curl_slist_append", curl.slistAppend));
  TRY_VOID(library.bind("curl_slist_free_all", curl.slistFreeAll));
  // Needed only for the start below, so it stays out of the table.
  decltype(&curl_global_init) globalInit = nullptr;
  TRY_VOID(library.bind("curl_global_init", globalInit));
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return failf("libcurl could not start: {}", curl.easyStrerror(code));
  }
  return curl;
}

}  // namespace

Result<const CurlLibrary*> curlLibrary() {
  // Initialised once even when threads arrive together. A failure is kept too, so later calls get
  // the same error without another try.
  static const Result<CurlLibrary> loaded = open();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace kx
