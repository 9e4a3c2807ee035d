#pragma once
// The faces drawn into rendered videos: the same Inter the page shows, compiled into the
// program.

#include "core/result.h"
#include "services/templates/font.h"

namespace kx::assets {

// Fails when the fonts are not in the program (a broken build).
Result<templates::FontFiles> programFonts();

}  // namespace kx::assets
