#pragma once
// A job file: one JSON object naming what the page would ask for, turned into the very
// method call the page's bridge makes (service, method, positional arguments).
//
//   {"kind": "template", "request": <RenderRequest>}
//   {"kind": "image-audio", "imagePath": ..., "audioPath": ..., ...}    (VideoService.MakeVideoFromImage)
//   {"kind": "replace-audio", "videoPath": ..., "audioPath": ..., ...}  (VideoService.ReplaceVideoAudio)
//
// Relative paths are taken from the job file's folder, so a folder of jobs and media runs
// from anywhere. An export without "outputPath" lands in `outDir` (or the working folder)
// as "<job file name>.mp4".

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace kx::render {

struct JobCall {
  std::string service;
  std::string method;
  Json args;  // the positional argument list
};

Result<JobCall> jobCallFromJson(Json job, const std::string& jobFile, const std::string& outDir);
Result<JobCall> loadJobFile(const std::string& jobFile, const std::string& outDir);

}  // namespace kx::render
