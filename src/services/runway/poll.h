#pragma once
// pollImageTask and pollTask: a Runway task polled on a ticker until it succeeds, fails,
// or the generation's deadline ends; transient trouble is retried, and the first result
// address of a finished task goes to the caller's download.

#include <functional>
#include <string>

#include "core/cancel.h"
#include "core/result.h"
#include "services/runway/api.h"

namespace kx::runway {

enum class TaskKind { Image, Video };

// Downloads a finished task's result address and returns the stored path.
using Take = std::function<Result<std::string>(const std::string& address)>;

Result<std::string> pollTask(RunwayApi& api, TaskKind kind, const std::string& key, const std::string& taskId,
                             const Deadline& deadline, const Take& take);

}  // namespace kx::runway
