#pragma once
// Starting one child of the process runner. posix_spawn cannot give a child a parent-death
// signal, so this starts it by itself the way posix_spawn does (a clone that shares our
// memory until the exec); everything the child needs (the program's candidate paths,
// argv, the environment) is decided before, and until the exec the child makes only
// async-signal-safe calls.

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/result.h"

namespace kx {

struct ChildStreams {
  int in = -1, out = -1, err = -1;  // become the child's 0, 1 and 2
};

// Starts argv (argv[0] found on PATH when it has no '/') in a process group of its own,
// with default signal dispositions, an empty signal mask, no descriptor beyond 0 to 2,
// and SIGKILL as its parent-death signal. Fails with "start <program>: <reason>" when the
// program cannot be executed; the child has then been reaped. `environment` ("NAME=value"
// entries) is laid over this process's environment. A `background` child runs at nice 10
// (or its parent's, when that is lower still) in the idle I/O class.
Result<pid_t> startChild(const std::vector<std::string>& argv, ChildStreams streams,
                         const std::vector<std::string>& environment = {}, bool background = false);

}  // namespace kx
