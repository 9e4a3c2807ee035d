#pragma once
// TemplateService: renders one template at a time into the template output folder. A
// render runs inside the page's call: FFmpeg check, lease, the one render slot,
// validation, drawing and compiling, export staging, ffmpeg with "template:progress",
// publication and "template:done". Every failure is returned and also sent as
// "template:error", except a cancellation noticed before ffmpeg starts, which the page
// asked for and needs no telling about.
//
// The steps, by file: request.h (what the page sends, and the validated plan, the only
// form the drawing code sees), validate.h (the checks in order; the image decodes run on a
// thread of their own while compile.h draws and builds the argument list), the drawing
// (font.h, fallback.h, bidi.h, raster.h, timed_caption.h, canvas.h, png.h), render_run.h
// (the render's ffmpeg run) and preview_frame.h (one instant of the same command as a PNG).
// The property readers (props.h, template_props.h) serve validation and the compilers
// alike, so defaults live in one place.
//
// Leaving a render drops, in this order, the export's staging, the drawn images, the slot
// and the lease; only then is "template:error" sent, so a page that reacts at once finds
// nothing left over. Services may not reach the host, so the font bytes come in as
// FontFiles (the wiring passes the program's embedded Inter, app/fonts.h), and the encoder
// arguments for a quality come from the FFmpeg service. A preview never takes the render
// slot: a newer preview cancels the running one through its cancel slot.

#include <memory>
#include <string>
#include <vector>

#include "core/allow_list.h"
#include "core/cancel.h"
#include "core/events.h"
#include "core/job_slot.h"
#include "core/page_methods.h"
#include "core/platform.h"
#include "core/service.h"
#include "services/ffmpeg/service.h"
#include "services/fileaccess/manager.h"
#include "services/preferences.h"
#include "services/templates/catalogue.h"
#include "services/templates/font.h"
#include "services/templates/request.h"

namespace kx {

struct TemplateServiceDeps {
  std::shared_ptr<FFmpegService> ffmpeg;  // its ffmpeg path is read when a render needs it
  MediaAllowList& allowList;              // the output folder and each published video join it
  fileaccess::MediaAccess& fileAccess;
  FrontendEvents& events;
  std::shared_ptr<Opener> opener;
  templates::FontFiles fonts;  // the bytes outlive the service
  // Where renders land until the user chooses a folder (the wiring passes "Kadrilux" in
  // the desktop's videos folder, host/user_folders.h).
  std::string outputDir;
  // The folder chooser and the preferences that remember its answer. Without them the
  // folder is fixed for the run (kadrilux-render --out).
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<PreferencesService> prefs;
};

class TemplateService final : public Service {
 public:
  explicit TemplateService(TemplateServiceDeps deps);

  static constexpr std::string_view kPageName = "TemplateService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"ListTemplates", &TemplateService::ListTemplates},
                      PageMethod{"Render", &TemplateService::Render},
                      PageMethod{"Cancel", &TemplateService::Cancel},
                      PageMethod{"OpenOutputDir", &TemplateService::OpenOutputDir},
                      PageMethod{"GetOutputDir", &TemplateService::GetOutputDir},
                      PageMethod{"ChooseOutputDir", &TemplateService::ChooseOutputDir},
                      PageMethod{"RenderPreviewFrame", &TemplateService::RenderPreviewFrame}};
  }
  void bindMethods(MethodTable& methods) override;
  // Lets the page play what lands in the output folder. The folder itself is made by the
  // first render or "Reveal output folder": a start never fails over a folder of the
  // user's desktop.
  Result<void> startup() override;
  // Cancels a running render (its call then returns "render cancelled") and refuses the
  // slot to any render still validating or compiling.
  void shutdown() override;

  Result<std::vector<templates::TemplateMeta>> ListTemplates();
  // The published video's path.
  Result<std::string> Render(const templates::RenderRequest& request);
  Result<void> Cancel();
  Result<void> OpenOutputDir();
  // The folder the next render lands in: the one the user chose, else the default.
  Result<std::string> GetOutputDir();
  // The native folder chooser, opened at the current folder; the answer is remembered in
  // the preferences and returned. A cancelled chooser changes nothing and returns the
  // current folder. Renders already made stay where they are.
  Result<std::string> ChooseOutputDir();
  // The instant `seconds` of what Render would make of `request`, as a PNG data address,
  // drawn by the same compiled command. Validated like a render; independent of the render
  // slot, so a preview works during an export. A newer preview cancels a running one,
  // which then fails with "preview frame cancelled". No events.
  Result<std::string> RenderPreviewFrame(const templates::RenderRequest& request, double seconds);

  [[nodiscard]] std::string outputDir() const;

 private:
  // `announce` turns false for the silent cancellations.
  Result<std::string> render(const templates::RenderRequest& request, bool& announce);

  TemplateServiceDeps deps_;
  JobSlot slot_;  // the one render
  CancelSlot preview_;  // the latest preview frame
};

}  // namespace kx
