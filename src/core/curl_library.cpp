#include "core/curl_library.h"

#include <dlfcn.h>

namespace kx {
namespace {

// The name the dynamic loader knows curl's version 7 and 8 by (its ABI has not changed).
constexpr const char* kCurlSoname = "libcurl.so.4";

template <typename Function>
Result<void> bind(void* library, const char* symbol, Function& into) {
  void* found = ::dlsym(library, symbol);
  if (!found) return failf("{} has no {}", kCurlSoname, symbol);
  into = reinterpret_cast<Function>(found);
  return {};
}

Result<CurlLibrary> open() {
  // Never closed: curl keeps process-wide state (its TLS back end) until the process ends.
  void* library = ::dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return failf("HTTP requests need libcurl: {}", ::dlerror());
  CurlLibrary curl{};
  TRY_VOID(bind(library, "curl_easy_init", curl.easyInit));
  TRY_VOID(bind(library, "curl_easy_cleanup", curl.easyCleanup));
  TRY_VOID(bind(library, "curl_easy_setopt", curl.easySetopt));
  TRY_VOID(bind(library, "curl_easy_getinfo", curl.easyGetinfo));
  TRY_VOID(bind(library, "curl_easy_strerror", curl.easyStrerror));
  TRY_VOID(bind(library, "curl_multi_init", curl.multiInit));
  TRY_VOID(bind(library, "curl_multi_cleanup", curl.multiCleanup));
  TRY_VOID(bind(library, "curl_multi_add_handle", curl.multiAddHandle));
  TRY_VOID(bind(library, "curl_multi_remove_handle", curl.multiRemoveHandle));
  TRY_VOID(bind(library, "curl_multi_perform", curl.multiPerform));
  TRY_VOID(bind(library, "curl_multi_poll", curl.multiPoll));
  TRY_VOID(bind(library, "curl_multi_wakeup", curl.multiWakeup));
  TRY_VOID(bind(library, "curl_multi_info_read", curl.multiInfoRead));
  TRY_VOID(bind(library, "curl_slist_append", curl.slistAppend));
  TRY_VOID(bind(library, "curl_slist_free_all", curl.slistFreeAll));
  decltype(&curl_global_init) globalInit = nullptr;
  TRY_VOID(bind(library, "curl_global_init", globalInit));
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return failf("libcurl could not start: {}", curl.easyStrerror(code));
  }
  return curl;
}

}  // namespace

Result<const CurlLibrary*> curlLibrary() {
  static const Result<CurlLibrary> loaded = open();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace kx
