#pragma once
// Turns a page's RenderRequest into a RenderPlan: defaults applied, every limit enforced,
// every input file checked, every property read. The first failed check is the answer.

#include <chrono>
#include <string>

#include "core/result.h"
#include "services/templates/request.h"

namespace kx::templates {

struct ValidationContext {
  std::string outputDir;  // created if missing; the output name is joined to it
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();  // default names
  std::string ffmpegPath;  // decodes one frame of every image asset
};

Result<RenderPlan> validateRequest(const RenderRequest& request, const ValidationContext& context);

// "<id>-YYYYMMDD-HHMMSS.mmm.mp4" in local time.
std::string defaultOutputName(std::string_view templateId, std::chrono::system_clock::time_point now);

}  // namespace kx::templates
