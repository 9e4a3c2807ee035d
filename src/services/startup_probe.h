#pragma once
// The page's first call: its answer, whatever it holds, tells the page that the backend
// serves calls, and only then does the page offer the AI studio.

#include <string>
#include <vector>

#include "core/json.h"
#include "core/service.h"

namespace kx {

// Never active: the record carries only the flag the page has always been given.
struct StartupState {
  bool active = false;
};

void to_json(OrderedJson& j, const StartupState& state);

class StartupProbeService final : public Service {
 public:
  // The name the page and every host call it by, older than what it does now.
  [[nodiscard]] std::string name() const override { return "DemoService"; }
  void bindMethods(MethodTable& methods) override;

  Result<StartupState> GetState();
  // Accepted and ignored: a page may still announce the elements it has drawn.
  Result<void> MarkUIReady(const std::vector<std::string>& ids);
};

}  // namespace kx
