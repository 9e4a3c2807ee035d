#pragma once

#include <string>

#include "core/result.h"

namespace kx {

// "<home>/.config/kadrilux"; relative when the home folder is unknown. Not created here.
std::string DataDir();

// The home folder as the system reports it (HOME, then the password database); empty
// when neither knows.
std::string homeDir();

// Creates the data directory, rotates a log of 2 MiB or more to "kadrilux.log.1", opens
// "kadrilux.log" (0600, append) for the rest of the run and writes the start banner.
Result<void> InitLogFile(const std::string& dataDir, const std::string& version);

}  // namespace kx
