#pragma once
// PNG output of a canvas, tuned for speed over size: the frames are read once by ffmpeg
// and deleted after the render.

#include <string>
#include <vector>

#include "core/result.h"
#include "services/templates/canvas.h"

namespace kx::templates {

// The canvas as the bytes of one PNG file.
Result<std::string> encodePng(const Canvas& canvas);
// Creates or truncates path (0666 before the umask) and writes the pieces one after another.
Result<void> writePieces(const std::string& path, const std::vector<std::string>& pieces);
// Creates or truncates path and writes the canvas into it.
Result<void> writePng(const Canvas& canvas, const std::string& path);

}  // namespace kx::templates
