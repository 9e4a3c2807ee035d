/*
 * Logs an error together with the calling thread's stack, innermost 64 frames at most.
 */
#include "core/panic.h"

#include <execinfo.h>

#include <cstdlib>
#include <string>

#include "core/log.h"

namespace kx {

void reportPanic(std::string_view error) {
  void* frames[64];
  int count = backtrace(frames, 64);
  std::string trace;
  // If the symbols cannot be allocated, the error is still logged, with an empty trace.
  if (char** symbols = backtrace_symbols(frames, count)) {
    for (int i = 0; i < count; ++i) (trace += symbols[i]) += '\n';
    // One free releases everything, since the strings live inside the array's own block.
    std::free(symbols);
  }
  log::linef("[PANIC] {}\n{}", error, trace);
}

}  // namespace kx
