/*
 * Accepts names by an ASCII whitelist, either whole or part by part between slashes.
 */
#include "core/plain_id.h"

#include <algorithm>

namespace kx {

bool plainId(std::string_view id) {
  auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  };
  return !id.empty() && std::ranges::all_of(id, plain);
}

bool plainPath(std::string_view path) {
  for (;;) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // An empty part fails plainId, so "/a", "a//b" and "a/" are all refused.
    if (!plainId(part) || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace kx
