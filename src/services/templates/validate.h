#pragma once
// Turns a page's RenderRequest into a RenderPlan: defaults applied, every limit enforced,
// every input file checked, every property read. The first failed check is the answer.

#include <chrono>
#include <future>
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

// validateRequest in two steps, for a caller with work to do meanwhile: every check but
// the image decodes is made at once, and the decodes (an ffmpeg run each, in order) run on
// a thread of their own. finish() waits for them and answers what validateRequest would
// have, the first failed check included.
class Validation {
 public:
  // The plan so far: usable to start on, not yet to render from.
  const Result<RenderPlan>& plan() const { return plan_; }
  Result<RenderPlan> finish();

 private:
  friend Validation startValidation(const RenderRequest&, const ValidationContext&);
  Result<RenderPlan> plan_;
  std::future<Result<void>> decodes_;  // invalid when no image was checked
};

Validation startValidation(const RenderRequest& request, const ValidationContext& context);

// "<id>-YYYYMMDD-HHMMSS.mmm.mp4" in local time.
std::string defaultOutputName(std::string_view templateId, std::chrono::system_clock::time_point now);

}  // namespace kx::templates
