#pragma once
// The program's own Inter at one size, for the drawing tests.

#include "app/fonts.h"
#include "services/templates/font.h"

namespace kx::templates {

inline Face openFace(bool bold, int size) {
  FontFiles fonts = assets::programFonts().value();
  return *Face::open(bold ? fonts.bold : fonts.regular, size);
}

}  // namespace kx::templates
