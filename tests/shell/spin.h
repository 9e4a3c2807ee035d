#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace kx::test {

// Runs the GTK main loop until `done` holds or the time is up; returns `done()`.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return done();
}

}  // namespace kx::test
