#pragma once
// FreeType's rendered glyph images turned into the bitmaps the canvas draws.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "services/templates/canvas.h"

namespace kx::templates {

// An 8-bit grey image as it is; any other kind gives an empty bitmap (drawn as nothing).
GlyphBitmap coverageOf(const FT_Bitmap& bitmap);
// A colour (premultiplied BGRA) image resized by scale with area averaging, as straight RGBA
// with its alpha as coverage.
GlyphBitmap scaledPicture(const FT_Bitmap& bitmap, double scale);

}  // namespace kx::templates
