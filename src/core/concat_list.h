#pragma once

// The list files of ffmpeg's concat reader ("ffconcat version 1.0", then a "file" line for
// each entry, with directives between): the quoting of a path on a "file" line, and the
// list with every path it names exchanged for another.

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kx {

// A path in single quotes; a quote inside ends the quoted part, adds an escaped quote and
// opens another, which is how the reader wants it.
std::string quoteConcatPath(std::string_view path);

// The list with the path on each "file" line replaced by `rename(path)` (quoted again);
// every other line as it was. A path is read as the reader reads it: quoted parts taken
// literally, a backslash outside them escaping the next character.
Result<std::string> renameConcatFiles(std::string_view list,
                                      const std::function<Result<std::string>(const std::string&)>& rename);

}  // namespace kx
