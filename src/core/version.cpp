#include "core/version.h"

namespace kx {

// Compiled with the services, which the build hands the version to.
std::string versionString() {
#ifdef KADRILUX_VERSION
  return KADRILUX_VERSION;
#else
  return "dev";
#endif
}

}  // namespace kx
