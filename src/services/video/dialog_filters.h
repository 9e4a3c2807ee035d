#pragma once

#include <string_view>
#include <vector>

#include "core/platform.h"

namespace kx {

// "Images (*.png *.jpg) | Audio (*.mp3)" → filters named "Images" and "Audio". A part
// without "(" is skipped; spaces between patterns separate them.
std::vector<FileFilter> parseDialogFilters(std::string_view filters);

}  // namespace kx
