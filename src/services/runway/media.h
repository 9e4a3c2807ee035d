#pragma once
// A local image or video handed to the API: a small file inline as a data address, a
// larger one through an upload. The choice is made from the file's size, so a large file
// is never read into memory: its upload streams from the open file.

#include <cstddef>
#include <string>

#include "core/result.h"
#include "services/runway/api.h"

namespace kx::runway {

// The longest base64 text sent inline.
inline constexpr size_t kImageInlineLimit = 5'242'880;
inline constexpr size_t kVideoInlineLimit = 12'582'912;

// prepareImage: "data:<type>;base64,..." or "runway://<upload id>". Errors: the lease's,
// "failed to read image: ...", and the upload's.
Result<std::string> prepareImage(RunwayApi& api, const std::string& key, const std::string& path);
// prepareVideo: "data:..." or the upload's "runwayUri" ("runway://<id>" when it names none).
Result<std::string> prepareVideo(RunwayApi& api, const std::string& key, const std::string& path);

// The length of the standard base64 text of `bytes` bytes.
constexpr size_t base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace kx::runway
