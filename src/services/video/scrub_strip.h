#pragma once
// The scrub strip: small pictures of a whole video at even steps, tiled row by row in one
// JPEG, made once when a video loads. Hovering shows the nearest picture at once, while
// the real seek (which decodes from the previous key frame) catches up.

#include <string>

#include "core/json.h"

namespace kx {

struct ScrubStripLayout {
  int count = 0;        // pictures; picture i shows the moment i × interval
  double interval = 0;  // seconds between pictures
  int columns = 0;
  int rows = 0;
};

struct ScrubStrip {
  std::string path;  // the JPEG, in the private temporary folder and allowed for the route
  int count = 0;
  double interval = 0;
  int columns = 0;
  int rows = 0;
  KX_JSON_RECORD(ScrubStrip, path, count, interval, columns, rows)
};

// A quarter of a second between pictures, wider for long videos so the strip never holds
// more than 240; at most 16 pictures to a row. Zero pictures for a duration that is not
// positive.
ScrubStripLayout scrubStripLayout(double duration);

}  // namespace kx
