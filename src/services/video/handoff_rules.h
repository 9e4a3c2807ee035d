#pragma once
// The fixed rules of handing files to the page: media route addresses, save locations,
// names of dropped files.

#include <string>
#include <string_view>

#include "core/result.h"

namespace kx {

// "/_media/?path=" and the path with every byte escaped as "%XX" except A–Z, a–z, 0–9
// and "-_.~/".
std::string mediaRouteURL(std::string_view absolutePath);

// A save dialog's answer ending in ".mp4" (any case), or with ".mp4" appended; "" stays "".
std::string withMp4Extension(std::string path);

// The last element of a path, trailing slashes ignored: "/a/b/" → "b", "" → ".", "/" → "/".
std::string baseName(std::string_view path);

// The last element of a dropped file's name: what the drop folder stores it as. Names that
// would name the folder itself or its parent ("", ".", "..", "/") are refused.
Result<std::string> dropFileName(std::string_view name);

}  // namespace kx
