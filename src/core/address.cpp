/*
 * Breaks an http or https address into scheme, host and port, and rests three decisions on the
 * result: whether a base may carry the key, whether a result may be fetched, and whether the key
 * may follow to another address. Origins are compared with scheme and host lowered and the port
 * filled in, so differences of spelling there do not matter.
 */
#include "core/address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/text.h"

namespace kx {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower takes an unsigned char value; passing a negative char would be undefined behaviour.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

Result<Origin> originOf(std::string_view address) {
  auto colon = address.find("://");
  if (colon == std::string_view::npos) return failf("not an http address: {}", address);
  Origin origin{lower(address.substr(0, colon)), "", 0};
  if (origin.scheme != "http" && origin.scheme != "https") return failf("not an http address: {}", address);
  std::string_view rest = address.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The authority was cut before the path, so an '@' further on is not taken for user info. The
  // last '@' counts: "a@b@c" gives the host "c".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view portText;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return failf("not an http address: {}", address);
    origin.host = lower(authority.substr(1, close - 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':') portText = authority.substr(close + 2);
  } else {
    auto portColon = authority.find(':');
    origin.host = lower(authority.substr(0, portColon));
    if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
  }
  if (origin.host.empty()) return failf("not an http address: {}", address);
  // Stands when the port is missing or empty, so an https address naming 443 equals one naming
  // none.
  origin.port = origin.scheme == "https" ? 443 : 80;
  if (!portText.empty()) {
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), origin.port);
    // "80x" stops short of the end and a number too large for int sets ec; both are refused.
    if (ec != std::errc() || end != portText.data() + portText.size()) return failf("not an http address: {}", address);
  }
  return origin;
}

Result<void> checkKeyBase(std::string_view base, std::string_view provider) {
  auto origin = TRY_WITH(originOf(base), fmt::format("{} API base", provider));
  if (origin.scheme != "https" && !isLoopback(origin.host)) {
    return failf("refusing to send the {} API key over plain http to {}: use https, or a loopback address", provider,
                 origin.host);
  }
  return {};
}

Result<void> checkResultAddress(std::string_view base, std::string_view address) {
  auto to = TRY(originOf(address));
  auto from = originOf(base);
  // A base that does not parse leaves from without a value, and then only https passes.
  if (to.scheme == "https" || (from && *from == to)) return {};
  return failf("refusing a result address on {} over plain http: only https, or the API's own host", quote(to.host));
}

bool keyMayGoTo(std::string_view base, std::string_view address) {
  auto from = originOf(base);
  auto to = originOf(address);
  return from && to && *from == *to;
}

}  // namespace kx
