#pragma once
// Where a web API's key may go. It travels only in a header, never in an address
// (addresses end up in proxies' logs, crash reports and error texts); over plain http only
// to a loopback host (the tests' fakes); and to any other address only when that address
// has exactly the API base's scheme, host and port, since "lies in the domain" would hand
// it to any sub-host.

#include <string>
#include <string_view>

#include "core/result.h"

namespace kx {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets
  int port = 0;        // the scheme's default when the address names none
  bool operator==(const Origin&) const = default;
};

// "scheme://host[:port]..." of an http or https address.
Result<Origin> originOf(std::string_view address);

// Refuses a base that would carry the key in the clear to another machine; `provider`
// names the key in the refusal ("Google", "Runway").
Result<void> checkKeyBase(std::string_view base, std::string_view provider);

// Whether an address other than the base (a download, a redirect) may receive the key.
bool keyMayGoTo(std::string_view base, std::string_view address);

// An address a provider names for its result: https, or the base's own origin (a fake on
// the loopback). Anything else could make the app fetch from the user's own network (a
// loopback port, a router) and store what it finds as a generated file.
Result<void> checkResultAddress(std::string_view base, std::string_view address);

}  // namespace kx
