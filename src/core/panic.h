#pragma once

#include <string_view>

namespace kx {

// Logs "[PANIC] <error>\n<stack trace>" for a task that failed unexpectedly.
void reportPanic(std::string_view error);

}  // namespace kx
