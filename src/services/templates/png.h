#pragma once
// PNG output of a canvas, tuned for speed over size: the frames are read once by ffmpeg
// and deleted after the render.

#include <string>

#include "core/result.h"
#include "services/templates/canvas.h"

namespace kx::templates {

// Creates or truncates path (0666 before the umask) and writes the canvas into it.
Result<void> writePng(const Canvas& canvas, const std::string& path);

}  // namespace kx::templates
