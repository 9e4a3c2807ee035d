#pragma once
// libcurl, opened on the first request rather than at program start. It brings about thirty
// libraries with it (TLS, Kerberos, LDAP, SSH...), most linked to resolve every symbol at
// load: about a third of every start of kadrilux-render and of the app, though most runs
// make no request at all.

#include <curl/curl.h>

#include "core/result.h"

namespace kx {

struct CurlLibrary {
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_cleanup) easyCleanup;
  // Variadic like curl's own: the option decides the type of the value after it.
  decltype(&curl_easy_setopt) easySetopt;
  decltype(&curl_easy_getinfo) easyGetinfo;
  decltype(&curl_easy_strerror) easyStrerror;
  decltype(&curl_multi_init) multiInit;
  decltype(&curl_multi_cleanup) multiCleanup;
  decltype(&curl_multi_add_handle) multiAddHandle;
  decltype(&curl_multi_remove_handle) multiRemoveHandle;
  decltype(&curl_multi_perform) multiPerform;
  decltype(&curl_multi_poll) multiPoll;
  decltype(&curl_multi_wakeup) multiWakeup;
  decltype(&curl_multi_info_read) multiInfoRead;
  decltype(&curl_slist_append) slistAppend;
  decltype(&curl_slist_free_all) slistFreeAll;
};

// Opens and initialises libcurl once for the whole process (later calls answer at once);
// fails with the loader's words when the library or one of its functions is missing.
Result<const CurlLibrary*> curlLibrary();

}  // namespace kx
