#pragma once
// The page's settings for the two exports.

#include <string>

#include "core/json.h"

namespace kx {

struct ImageVideoOpts {
  std::string imagePath;
  std::string audioPath;
  std::string outputPath;
  double audioStart = 0;  // ≤ 0: from the start
  double audioEnd = 0;    // ≤ 0: to the natural end
  int cropX = 0, cropY = 0;
  int cropW = 0, cropH = 0;  // the crop applies only when both are at least 1
  // A platform preset's size: the cropped frame is scaled to it. 0: the frame's own pixels.
  int outputWidth = 0, outputHeight = 0;
  // A missing volume means 1.1; a chosen 0 is silence.
  double volume = 1.1;
  std::string quality;
  KX_JSON_RECORD(ImageVideoOpts, imagePath, audioPath, outputPath, audioStart, audioEnd, cropX, cropY, cropW,
                 cropH, outputWidth, outputHeight, volume, quality)
};

struct ReplaceAudioOpts {
  std::string videoPath;
  std::string audioPath;
  std::string outputPath;
  double audioStart = 0;
  double audioEnd = 0;
  double videoStart = 0;
  double videoEnd = 0;
  int cropX = 0, cropY = 0;
  int cropW = 0, cropH = 0;
  int outputWidth = 0, outputHeight = 0;
  double volume = 1.1;
  std::string quality;
  KX_JSON_RECORD(ReplaceAudioOpts, videoPath, audioPath, outputPath, audioStart, audioEnd, videoStart, videoEnd,
                 cropX, cropY, cropW, cropH, outputWidth, outputHeight, volume, quality)
};

}  // namespace kx
