/*
 * Builds a progress payload whose job stays empty, to be filled on sending.
 */
#include "core/progress.h"

namespace kx {

GenerationProgress generationProgress(std::string_view status, double percent, bool done) {
  return {.status = std::string(status), .percent = JsonNumber::wholeAsInteger(percent), .done = done};
}

}  // namespace kx
