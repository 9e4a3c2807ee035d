#pragma once
// PNG output of a canvas, tuned for speed over size: the frames are read once by ffmpeg
// and deleted after the render.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/templates/canvas.h"

namespace kx::templates {

// The canvas as the bytes of one PNG file.
Result<std::string> encodePng(const Canvas& canvas);
// A picture a render reads once and archives with its inputs, deflated for size: rows of
// 16-bit grey values in this machine's byte order, or of 8-bit RGB.
enum class StillPixels { kGray16, kRgb8 };
Result<std::string> encodeStillPng(std::string_view pixels, int width, int height, StillPixels kind);
// Frames that each differ from one picture only in a band of rows (a caption word's box):
// the picture is deflated once, in bands of rows that each end on a byte boundary, and a
// frame deflates only the bands its changed rows touch and splices them between the
// picture's. The PNGs decode to the same pixels as encodePng's; their bytes differ.
class BandedPng {
 public:
  static Result<BandedPng> of(const Canvas& picture);
  // The PNG of frame, which must hold the picture's pixels outside rows [top, bottom).
  [[nodiscard]] Result<std::string> encode(const Canvas& frame, int top, int bottom) const;

  struct Band {
    std::string deflated;
    unsigned long adler = 0;  // of the band's bytes before deflating
    size_t length = 0;        // those bytes' count
  };

 private:
  BandedPng(int width, int height, std::vector<Band> bands)
      : width_(width), height_(height), bands_(std::move(bands)) {}
  int width_, height_;
  std::vector<Band> bands_;
};

// Creates or truncates path (0666 before the umask) and writes the pieces one after another.
Result<void> writePieces(const std::string& path, const std::vector<std::string>& pieces);
// Creates or truncates path and writes the canvas into it.
Result<void> writePng(const Canvas& canvas, const std::string& path);

}  // namespace kx::templates
