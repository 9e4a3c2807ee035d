#pragma once
// A program's argument list, as ffmpeg commands are built and read.

#include <initializer_list>
#include <string>
#include <vector>

namespace kx {

using Args = std::vector<std::string>;

inline void append(Args& args, std::initializer_list<std::string> more) { args.insert(args.end(), more); }
inline void append(Args& args, const Args& more) { args.insert(args.end(), more.begin(), more.end()); }

}  // namespace kx
