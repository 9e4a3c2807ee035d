#pragma once
// Work handed from any thread to the GTK main thread, where the web view and dialogs live.

#include <functional>

namespace kx::shell {

void onMainThread(std::function<void()> task);

}  // namespace kx::shell
