#pragma once
// The process-wide end of the run. Fired once when a host starts to shut down, before any
// service stops: every child process is killed and no new one starts, so a call that was
// still probing or staging cannot start ffmpeg after the services were told to stop.

#include <chrono>
#include <stop_token>

namespace kx::shutdown {

// Fires when begin() is called; never reset for the life of the process.
std::stop_token token();
bool started();
void begin();

// Ends the process with `status` at once, without running destructors: what a host does
// when calls are still running past their grace, since destroying the services under
// them would be worse than leaving. Children die with us (they carry a parent-death
// signal). The log is written unbuffered, so nothing of it is lost.
[[noreturn]] void endNow(int status);

}  // namespace kx::shutdown
