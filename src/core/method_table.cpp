/*
 * Maps "Service.Method" names to handlers and runs them behind one gate. A call is looked up, its
 * arguments are searched for NUL characters, and then the handler runs inside a catch-all, so
 * failures on each of these steps come back as error results. Handlers made by bind decode their
 * arguments themselves, after the gate has passed them.
 */
#include "core/method_table.h"

#include <exception>
#include <vector>

#include "core/log.h"
#include "core/panic.h"
#include "core/text.h"

namespace kx {
namespace {

// The position (1-based) of the first argument with a NUL in a string or a key, or 0. The
// walk keeps its own stack: a value built in the process may nest without limit.
size_t argumentWithNul(const Json& args) {
  // Anything but a list passes here; decodeArgs refuses it for bound methods.
  if (!args.is_array()) return 0;
  auto hasNul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  for (size_t i = 0; i < args.size(); ++i) {
    // The pointers lead into `args`, which stays unchanged during the walk. Visiting order within
    // one argument doesn't matter, as only the argument's position is reported.
    std::vector<const Json*> pending{&args[i]};
    while (!pending.empty()) {
      const Json* value = pending.back();
      pending.pop_back();
      if (value->is_string() && hasNul(value->get_ref<const std::string&>())) return i + 1;
      if (value->is_object()) {
        for (const auto& [key, member] : value->items()) {
          if (hasNul(key)) return i + 1;
          pending.push_back(&member);
        }
      } else if (value->is_array()) {
        for (const auto& member : *value) pending.push_back(&member);
      }
    }
  }
  return 0;
}

}  // namespace

void MethodTable::add(const std::string& service, const std::string& method, Handler handler) {
  // Adding the same name again replaces the earlier handler.
  handlers_[service + "." + method] = std::move(handler);
}

bool MethodTable::has(const std::string& service, const std::string& method) const {
  return handlers_.contains(service + "." + method);
}

std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  out.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

Result<OrderedJson> MethodTable::call(const std::string& service, const std::string& method,
                                      const Json& args) const {
  std::string qualified = service + "." + method;
  auto it = handlers_.find(qualified);
  // Past this check the name equals a registered one, so later messages print it directly; an
  // unknown name is the caller's own text and goes through echoed().
  if (it == handlers_.end()) return failf(ErrorCode::notFound, "unknown method {}", echoed(qualified));
  if (size_t position = argumentWithNul(args)) {
    return failf(ErrorCode::invalidInput, "invalid arguments for {}: argument {} contains a NUL character", qualified, position);
  }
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
  // For "[json.exception.type_error.302] " the bracket closes at index 30, so 32 characters go.
  // Text without such a prefix stays whole.
  if (!text.empty() && text.front() == '[') {
    if (auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

}  // namespace kx
