#include "core/method_table.h"

#include <exception>

#include "core/log.h"
#include "core/panic.h"

namespace kx {

void MethodTable::add(std::string service, std::string method, Handler handler) {
  handlers_[service + "." + method] = std::move(handler);
}

bool MethodTable::has(const std::string& service, const std::string& method) const {
  return handlers_.contains(service + "." + method);
}

Result<OrderedJson> MethodTable::call(const std::string& service, const std::string& method,
                                      const Json& args) const {
  std::string qualified = service + "." + method;
  auto it = handlers_.find(qualified);
  if (it == handlers_.end()) return failf("unknown method {}", qualified);
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    reportPanic(e.what());
    return failf("internal error in {}: {}", qualified, e.what());
  } catch (...) {
    reportPanic("unknown exception");
    return failf("internal error in {}", qualified);
  }
}

std::string MethodTable::plainMessage(const Json::exception& e) {
  std::string_view text = e.what();
  if (!text.empty() && text.front() == '[') {
    if (auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

}  // namespace kx
