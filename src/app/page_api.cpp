#include "app/page_api.h"

#include <fmt/format.h>

namespace kx {
namespace {

template <typename... E>
std::string eventMap(TsTypes& types, EventList<E...>) {
  std::string out = "export type BridgeEventMap = {\n";
  ((out += fmt::format("  '{}': {};\n", E::name, types.of<typename E::Payload>())), ...);
  return out + "};\n";
}

std::string callFunction(const std::string& service, const MethodSignature& method) {
  std::string params, args;
  for (size_t i = 0; i < method.args.size(); ++i) {
    params += fmt::format("{}arg{}: {}", i ? ", " : "", i + 1, method.args[i]);
    args += fmt::format(", arg{}", i + 1);
  }
  return fmt::format("    {}: ({}) => bridge().call<{}>('{}', '{}'{}),\n", method.name, params, method.result, service,
                     method.name, args);
}

template <typename... S>
std::vector<ServiceSignatures> describeEach(TsTypes& types, ServiceList<S...>) {
  std::vector<ServiceSignatures> out;
  (out.push_back({std::string(S::kPageName), describePageMethods<S>(types)}), ...);
  return out;
}

}  // namespace

std::vector<ServiceSignatures> describePageApi(TsTypes& types) { return describeEach(types, PageServices{}); }

std::string pageApiTypeScript(std::vector<std::string>& problems) {
  TsTypes types;
  std::string events = eventMap(types, events::All{});
  std::string calls = "export const backend = {\n";
  for (const auto& service : describePageApi(types)) {
    calls += fmt::format("  {}: {{\n", service.service);
    for (const auto& method : service.methods) calls += callFunction(service.service, method);
    calls += "  },\n";
  }
  calls += "};\n";
  problems = types.problems();
  return "// Written by tools/bridgegen from the backend's own declarations: the payload records and\n"
         "// events in src/core/page_events.h, and each service's pageMethods(). Do not edit: the\n"
         "// build fails while this differs from what the backend declares, and\n"
         "// `ninja -C build bridge-api` writes it again.\n\n"
         "import { bridge } from './client';\n\n" +
         types.declarations() + "\n" + events + "\n" + calls;
}

}  // namespace kx
