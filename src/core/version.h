#pragma once

#include <string>

namespace kx {

// The build's version string, "dev" when the build set none.
std::string versionString();

}  // namespace kx
