#pragma once
// Child processes: argument vectors only (never a shell), close-on-exec everywhere.

#include <string>
#include <vector>

#include "core/result.h"

namespace kx {

// Starts a program without waiting for it (the desktop opener). The child is reaped by a
// detached waiter so it never lingers as a zombie.
Result<void> spawnDetached(const std::vector<std::string>& argv);

}  // namespace kx
