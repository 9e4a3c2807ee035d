/*
 * Scans the arguments for the marker path.
 */
#include "services/package_smoke/args.h"

#include <string_view>

namespace kx::smoke {

std::string markerFromArgs(int argc, const char* const* argv) {
  constexpr std::string_view flag = "--package-smoke";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Equality is tested first, so the prefix branch sees only longer arguments and its index
    // stays in range.
    if (arg == flag) {
      if (i + 1 < argc) return argv[i + 1];
    } else if (arg.starts_with(flag) && arg[flag.size()] == '=') {
      return std::string(arg.substr(flag.size() + 1));
    }
  }
  return {};
}

}  // namespace kx::smoke
