// GenerateImage: a "/text_to_image" task, optionally with a reference image, polled to its
// result, which is stored only when its bytes are an image, with the extension of what they are.

#include <fmt/format.h>

#include "core/log.h"
#include "core/media_signature.h"
#include "core/text.h"
#include "services/provenance/generated_output.h"
#include "services/runway/media.h"
#include "services/runway/service.h"

namespace kx {

// Checks the key, prompt and reference before anything is submitted, so a failure there creates no
// task. `generation` lives until the function returns, which keeps the job id busy through
// preparation, submission and polling.
Result<std::string> RunwayService::GenerateImage(const RunwayImageOpts& opts) {
  // Held first, so the call's every event names its job and a busy id costs nothing.
  auto generation = TRY(api_.startGeneration(opts.job));
  std::string key = TRY(api_.key());
  if (opts.promptText.empty()) return fail("prompt is required");
  api_.progress("Preparing image request...", 5);
  std::string reference;
  if (!opts.referenceImagePath.empty()) {
    reference = TRY_WITH(runway::prepareImage(api_, key, opts.referenceImagePath),
                         "failed to prepare reference image");
  }
  OrderedJson body = runway::imageTaskBody(opts, reference);
  std::string text = TRY(runway::marshal(body));
  // The request text is already built, so clearing this no longer affects what is sent.
  reference.clear();
  api_.progress("Submitting image task...", 8);
  // The `accepted` callback captures `body` by reference, so `body` must outlive this call. The
  // log takes the model from there, naming the one in the request rather than the one in `opts`.
  return submitAndPoll(generation, key, Submission{.endpoint = "/text_to_image",
                                       .body = std::move(text),
                                       .kind = runway::TaskKind::Image,
                                       .cancelled = "image generation cancelled",
                                       .noTask = "no task ID returned — image generation may not be available",
                                       .accepted = [&](const std::string& id) {
                                         log::linef("[Runway] Image task submitted: {} (model={})", id,
                                                    quote(body["model"].get<std::string>()));
                                         api_.progress("Generating image...", 20);
                                       }});
}

Result<std::string> RunwayService::takeImage(const std::string& address, const Deadline& deadline) {
  auto answer = api_.fetchResult(address, deadline);
  // The deadline is tested first, so a cancelled fetch is not reported as a failed download.
  if (!answer && deadline.over()) return fail(ErrorCode::cancelled, "image generation cancelled");
  if (!answer) return std::unexpected(answer.error().wrap("failed to download image"));
  // Status comes before the broken body: a 404 whose body also broke off is reported as 404.
  if (answer->status != 200) return failf("image download failed with status {}", answer->status);
  if (answer->broken) {
    if (deadline.over()) return fail(ErrorCode::cancelled, "image generation cancelled");
    return std::unexpected(answer->broken->wrap("failed to read image data"));
  }
  // The prefix test also matches "text/html; charset=utf-8", and gives a clearer message than the
  // byte check below would.
  if (answer->contentType.starts_with("text/html")) {
    return fail("failed to download image: the address answered with a web page, not an image");
  }
  // Named by what the bytes are, whatever type the address claimed.
  auto kind = imageKindOf(answer->body);
  if (!kind) return fail(kNotAnImage);
  // Two images saved in the same millisecond may share this name without clashing, because each
  // save gets its own folder.
  std::string name = fmt::format("runway_image_{}.{}", nowMillis(), kind->extension);
  // If only the provenance record fails, the image stays on disk, but the call returns an error
  // and "Done" is not sent.
  std::string path = TRY_WITH(provenance::writeGeneratedOutputAt(outputRoot(), provenance::kRunwayPrefix, name,
                                                                 answer->body),
                              "failed to save image");
  api_.progress("Done", 100, true);
  log::linef("[Runway] Image saved to: {}", path);
  return path;
}

}  // namespace kx
