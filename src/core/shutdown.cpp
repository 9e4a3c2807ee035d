#include "core/shutdown.h"

#include <unistd.h>

#include <cstdio>

namespace kx::shutdown {

namespace {

std::stop_source& source() {
  // Never destroyed: workers that outlive main may still ask it.
  static auto* the = new std::stop_source;
  return *the;
}

}  // namespace

std::stop_token token() { return source().get_token(); }

bool started() { return source().stop_requested(); }

void begin() { source().request_stop(); }

void endNow(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace kx::shutdown
