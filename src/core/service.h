#pragma once
// What a host needs of a service: its page-callable methods and its two hooks.

#include <string>

#include "core/method_table.h"
#include "core/result.h"

namespace kx {

class Service {
 public:
  virtual ~Service() = default;
  // The name the page addresses it by, its type's name ("VideoService").
  [[nodiscard]] virtual std::string name() const = 0;
  virtual void bindMethods(MethodTable& methods) = 0;
  virtual Result<void> startup() { return {}; }
  virtual void shutdown() {}
};

}  // namespace kx
