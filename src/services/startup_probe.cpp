/*
 * Answers each page call with a fixed result and keeps no state, so calls may repeat or come in
 * any order.
 */
#include "services/startup_probe.h"

namespace kx {

void StartupProbeService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<StartupState> StartupProbeService::GetState() { return StartupState{}; }

Result<void> StartupProbeService::MarkUIReady(const std::vector<std::string>&) { return {}; }

}  // namespace kx
