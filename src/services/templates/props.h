#pragma once
// Readers of template properties: each returns the value or the one message that names
// the property and its limits. Validation and the compilers share them, so a compiler
// reads exactly what validation let through, with the same defaults.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx::templates {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

Result<std::string> stringProp(const Json& props, std::string_view name, std::string_view fallback,
                               size_t minChars, size_t maxChars);
Result<double> numberProp(const Json& props, std::string_view name, double fallback, double min, double max);
Result<int> integerProp(const Json& props, std::string_view name, int fallback, int min, int max);
Result<std::string> enumProp(const Json& props, std::string_view name, std::string_view fallback,
                             std::initializer_list<std::string_view> allowed);
// Lower-cased "#rrggbb".
Result<std::string> colorProp(const Json& props, std::string_view name, std::string_view fallback);
Result<bool> booleanProp(const Json& props, std::string_view name, bool fallback);

// "#rrggbb" (either case) to an opaque colour; anything else is "invalid color".
Result<Rgba> parseColor(std::string_view hex);
// A validated colour as ffmpeg reads it: "0x" and the six lower-case digits.
std::string ffmpegColor(std::string_view hex);

// The number after prefix in key, when it is an optional sign and decimal digits and not
// negative; -1 otherwise.
int64_t assetIndex(std::string_view key, std::string_view prefix);
// Paths of the assets named prefix + a non-negative number, ordered by that number.
std::vector<std::string> indexedAssets(const std::map<std::string, std::string>& assets, std::string_view prefix);

// Length in Unicode characters (an invalid byte counts as one).
size_t characterCount(std::string_view text);

}  // namespace kx::templates
