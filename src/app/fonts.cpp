/*
 * Looks up the two embedded Inter faces by path and returns them together, or an error when either
 * is absent.
 */
#include "app/fonts.h"

#include "host/assets.h"

namespace kx::assets {

Result<templates::FontFiles> programFonts() {
  auto regular = embedded("/kadrilux/fonts/Inter-Regular.otf");
  auto bold = embedded("/kadrilux/fonts/Inter-Bold.otf");
  if (!regular || !bold) return fail("the embedded Inter fonts are missing from the program");
  return templates::FontFiles{*regular, *bold};
}

}  // namespace kx::assets
