#pragma once
// The page's first call: its answer, whatever it holds, tells the page that the backend
// serves calls, and only then does the page offer the AI studio.

#include <string>
#include <vector>

#include "core/json.h"
#include "core/page_methods.h"
#include "core/service.h"

namespace kx {

// Never active: the record carries only the flag the page has always been given.
struct StartupState {
  bool active = false;
  KX_JSON_RECORD(StartupState, active)
};

class StartupProbeService final : public Service {
 public:
  // The name the page and every host call it by, older than what it does now.
  static constexpr std::string_view kPageName = "DemoService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"GetState", &StartupProbeService::GetState},
                      PageMethod{"MarkUIReady", &StartupProbeService::MarkUIReady}};
  }
  void bindMethods(MethodTable& methods) override;

  Result<StartupState> GetState();
  // Accepted and ignored: a page may still announce the elements it has drawn.
  Result<void> MarkUIReady(const std::vector<std::string>& ids);
};

}  // namespace kx
