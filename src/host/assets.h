#pragma once
// The page tree, fonts and icon compiled into the program: nothing is read from the
// source tree at run time.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kx::assets {

struct Asset {
  std::string_view bytes;  // lives as long as the program
  std::string contentType;
};

// Fails when the page tree is not in the program (a broken build).
Result<void> checkPageTree();

// A page file by its URL path ("/" is index.html); nullopt for anything else, including
// paths that try to leave the tree.
std::optional<Asset> pageFile(std::string_view urlPath);

// Any embedded file by its resource path, e.g. "/kadrilux/icon.png".
std::optional<std::string_view> embedded(std::string_view resourcePath);

}  // namespace kx::assets
