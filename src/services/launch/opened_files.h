#pragma once
// The files named on the command line ("kadrilux FILE..."): which workspace each goes to.

#include <string>
#include <vector>

#include "core/json.h"

namespace kx::launch {

// The first image and the first sound go to Image + Audio, the first video to Replace
// Audio; the rest are named in `ignored` so the page can say they were not opened, and
// those of them that are no image, sound or video (or no file) in `notMedia` too, so it can
// say why.
struct OpenedFiles {
  std::string image, audio, video;
  std::vector<std::string> ignored;
  std::vector<std::string> notMedia;
  KX_JSON_RECORD(OpenedFiles, image, audio, video, ignored, notMedia)
};

enum class MediaKind { Image, Audio, Video, Other };

// By extension, any case: the kinds the editor takes (core/media_kinds), which the page's
// file choosers offer.
MediaKind mediaKindOf(const std::string& path);

// Sorts absolute paths into the workspaces; a path that is no regular file is ignored.
OpenedFiles sortOpenedFiles(const std::vector<std::string>& paths);

// The file arguments of argv (after GTK took its own): everything but the package
// self-test's option and other options; after "--", everything. Relative paths are made
// absolute against the working folder now, before anything can change it.
std::vector<std::string> filesFromArgs(int argc, const char* const* argv);

}  // namespace kx::launch
