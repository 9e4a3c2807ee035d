#include "services/templates/service.h"

#include "core/files.h"
#include "core/sha256.h"
#include "core/shutdown.h"
#include "services/provenance/export.h"
#include "services/templates/compile.h"
#include "services/templates/preview_frame.h"
#include "services/templates/progress.h"
#include "services/templates/render_run.h"
#include "services/templates/validate.h"

namespace kx {

using namespace templates;

namespace {

// Asked once the text is drawn: a render that comes while the encoders are still being
// listed draws meanwhile instead of waiting first.
EncoderArgsSource encoderArgsOf(std::shared_ptr<FFmpegService> ffmpeg, const RenderPlan& plan) {
  return EncoderArgsSource([ffmpeg = std::move(ffmpeg), quality = plan.quality] { return ffmpeg->EncoderArgs(quality, false); });
}

// The files a render or a preview reads, leased for as long as it runs.
std::vector<std::string> assetPathsOf(const RenderRequest& request) {
  std::vector<std::string> paths;
  paths.reserve(request.assets.size());
  for (const auto& [key, path] : request.assets) paths.push_back(path);
  return paths;
}

struct Compiled {
  RenderPlan plan;
  CompiledCommand command;
};

// The text is drawn while ffmpeg decodes the images, and thrown away if one fails; `stop`
// ends the drawing.
Result<Compiled> validateAndCompile(const RenderRequest& request, const ValidationContext& context,
                                    const FontFiles& fonts, const std::shared_ptr<FFmpegService>& ffmpeg,
                                    std::stop_token stop) {
  Validation validation = startValidation(request, context);
  std::optional<Result<CompiledCommand>> drawn;
  if (validation.plan()) {
    drawn = compile(*validation.plan(), {fonts, encoderArgsOf(ffmpeg, *validation.plan()), std::move(stop)});
  }
  RenderPlan plan = TRY(validation.finish());
  // Not inside the braces below: GCC does not destroy a member already built when a
  // TRY's early return leaves an aggregate's initialiser, and the plan would leak.
  CompiledCommand command = TRY(std::move(*drawn));
  return Compiled{std::move(plan), std::move(command)};
}

}  // namespace

TemplateService::TemplateService(TemplateServiceDeps deps)
    : deps_(std::move(deps)),
      slot_({.busy = "a template render is already in progress", .closing = kRenderCancelled}) {}

void TemplateService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<void> TemplateService::startup() {
  deps_.allowList.AllowDir(outputDir());
  return {};
}

std::string TemplateService::outputDir() const {
  std::string chosen = deps_.prefs ? deps_.prefs->renderOutputDir() : "";
  return chosen.empty() ? deps_.outputDir : chosen;
}

Result<std::string> TemplateService::GetOutputDir() { return outputDir(); }

Result<std::string> TemplateService::ChooseOutputDir() {
  if (!deps_.dialogs || !deps_.prefs) return fail("the output folder is fixed for this run");
  std::string current = outputDir();
  auto chosen = deps_.dialogs->chooseFolder(DialogRequest{.title = "Choose where renders are saved",
                                                          .defaultFolder = current});
  if (!chosen || chosen->empty()) return current;
  TRY_VOID(deps_.prefs->setRenderOutputDir(*chosen));
  deps_.allowList.AllowDir(*chosen);
  return *chosen;
}

Result<std::vector<TemplateMeta>> TemplateService::ListTemplates() { return catalogue(); }

void TemplateService::shutdown() {
  slot_.close();
  preview_.cancel();
}

Result<void> TemplateService::Cancel() {
  slot_.cancel();
  return {};
}

Result<void> TemplateService::OpenOutputDir() {
  std::string folder = outputDir();
  TRY_WITH(makeDirs(folder, 0755), "create template output directory");
  if (!deps_.opener) return fail("no desktop opener to show the folder");
  return deps_.opener->open(folder);
}

Result<std::string> TemplateService::Render(const RenderRequest& request) {
  bool announce = true;
  auto rendered = render(request, announce);
  // Sent after the render's leftovers are gone, so a page that reacts at once finds no
  // staging or drawn frames.
  if (!rendered && announce) deps_.events.EmitToFrontend<events::TemplateFailed>({.message = rendered.error().message});
  return rendered;
}

namespace {

// Longer than any frame of an hour-long slideshow takes on a slow machine, short enough
// that a preview stuck on a broken input ends by itself.
constexpr std::chrono::minutes kPreviewLimit{3};

}  // namespace

Result<std::string> TemplateService::RenderPreviewFrame(const RenderRequest& request, double seconds) {
  if (!deps_.ffmpeg || deps_.ffmpeg->FFmpegPath().empty()) return fail(ErrorCode::unavailable, "FFmpeg is not available");
  TRY_VOID(checkPreviewTime(seconds));

  fileaccess::Lease lease(TRY(deps_.fileAccess.Acquire(assetPathsOf(request))));

  // Taken before the slow steps, so a newer request stops this one at once whatever it is doing.
  CancelSlot::Hold hold = preview_.replace(kPreviewLimit);
  const Deadline& deadline = hold.deadline();

  auto checkedAndDrawn = validateAndCompile(request, {.outputDir = outputDir(), .ffmpegPath = deps_.ffmpeg->FFmpegPath()},
                                            deps_.fonts, deps_.ffmpeg, deadline.token());
  if (deadline.cancelled()) return fail(ErrorCode::cancelled, kPreviewCancelled);
  auto [plan, compiled] = TRY(std::move(checkedAndDrawn));
  int64_t frame = TRY(previewFrameIndex(plan, seconds));

  std::string png = TRY(runPreviewFrame({.ffmpegPath = deps_.ffmpeg->FFmpegPath(),
                                         .args = TRY(previewFrameArgs(compiled.args, plan, frame)),
                                         .stop = deadline.token(),
                                         .deadline = std::chrono::steady_clock::now() + deadline.remaining()}));
  return "data:image/png;base64," + base64Encode(png);
}

Result<std::string> TemplateService::render(const RenderRequest& request, bool& announce) {
  if (!deps_.ffmpeg || deps_.ffmpeg->FFmpegPath().empty()) return fail(ErrorCode::unavailable, "FFmpeg is not available");

  fileaccess::Lease lease(TRY(deps_.fileAccess.Acquire(assetPathsOf(request))));

  // Declared after the lease and before the drawn images and the export, so the cleanup
  // runs in the reverse order: export, images, slot, lease.
  JobSlot::Claim claim = TRY(slot_.claim());
  std::stop_token cancelled = claim.token();

  auto checkedAndDrawn = validateAndCompile(request, {.outputDir = outputDir(), .ffmpegPath = deps_.ffmpeg->FFmpegPath()},
                                            deps_.fonts, deps_.ffmpeg, cancelled);
  // A cancel or a shutdown during the drawing ends it at once; its "drawing cancelled" is
  // the render's cancellation.
  if (cancelled.stop_requested() || shutdown::started()) {
    announce = false;
    return fail(ErrorCode::cancelled, kRenderCancelled);
  }
  auto [plan, compiled] = TRY(std::move(checkedAndDrawn));

  auto exported = provenance::prepareMediaExport(compiled.args, deps_.fileAccess, cancelled);
  if (!exported && cancelled.stop_requested()) {
    announce = false;
    return fail(ErrorCode::cancelled, kRenderCancelled);
  }
  if (!exported) return std::unexpected(exported.error());
  TRY_VOID(provenance::runAndPublish(*exported, renderJob({.ffmpegPath = deps_.ffmpeg->FFmpegPath(),
                                                         .stagedArgs = exported->args(),
                                                         .stop = cancelled,
                                                         .onFrame = [&](int64_t frame) {
                                                           deps_.events.EmitToFrontend<events::TemplateProgressed>(
                                                               progressPayload(frame, plan.frames));
                                                         }})));

  deps_.allowList.AllowFile(plan.outputPath);
  deps_.events.EmitToFrontend<events::TemplateRendered>({.output = plan.outputPath});
  return plan.outputPath;
}

}  // namespace kx
