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

// What a save dialog is for: the files it offers and the ending the answer gets.
struct SaveKind {
  std::string_view extension;  // ".mp4"
  std::string_view filterName;
};

// The kind the suggested name's extension names (any case): subtitles for ".srt" and
// ".vtt", otherwise an MP4 video, which is what every export writes.
const SaveKind& saveKindOf(std::string_view suggestedName);

// A save dialog's answer ending in `extension` (any case), or with it appended; "" stays "".
std::string withExtension(std::string path, std::string_view extension);

// The last element of a path, trailing slashes ignored: "/a/b/" → "b", "" → ".", "/" → "/".
std::string baseName(std::string_view path);

// The last element of a dropped file's name: what the drop folder stores it as. Names that
// would name the folder itself or its parent ("", ".", "..", "/") are refused.
Result<std::string> dropFileName(std::string_view name);

}  // namespace kx
