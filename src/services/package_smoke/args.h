#pragma once
// The one command-line option the program reads: where the package self-test writes its
// marker.

#include <string>

namespace kx::smoke {

// "--package-smoke PATH" or "--package-smoke=PATH", scanned from argv[1]; the first
// form that matches wins. Empty (the self-test off) when neither is there, and for a
// "--package-smoke" that is the last argument.
std::string markerFromArgs(int argc, const char* const* argv);

}  // namespace kx::smoke
