#include "services/startup_probe.h"

namespace kx {

void to_json(OrderedJson& j, const StartupState& state) { j = OrderedJson{{"active", state.active}}; }

void StartupProbeService::bindMethods(MethodTable& methods) {
  methods.bind(name(), "GetState", this, &StartupProbeService::GetState);
  methods.bind(name(), "MarkUIReady", this, &StartupProbeService::MarkUIReady);
}

Result<StartupState> StartupProbeService::GetState() { return StartupState{}; }

Result<void> StartupProbeService::MarkUIReady(const std::vector<std::string>&) { return {}; }

}  // namespace kx
