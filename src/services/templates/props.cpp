/*
 * Turns loosely typed JSON properties into checked C++ values, and numbered asset keys into an
 * ordered list of paths. The property readers find their key through lookup, use the caller's
 * fallback when it is absent, and otherwise test type before limits. Only stringProp puts its
 * fallback through the same checks; the others hand it back as given, so a caller must pass a
 * fallback that is already valid. No state is kept between calls.
 */
#include "services/templates/props.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/text.h"

namespace kx::templates {
namespace {

// A missing key gives nullptr; so does null for readers that treat null as missing.
const Json* lookup(const Json& props, std::string_view name) {
  // Properties that are not an object count as having no keys, so the readers fall back.
  if (!props.is_object()) return nullptr;
  auto it = props.find(std::string(name));
  return it == props.end() ? nullptr : &*it;
}

bool isHexColor(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  // The cast is needed because isxdigit is undefined for a negative char, which a non-ASCII byte
  // can be.
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    decodeUtf8(text, i, length);
    ++count;
  }
  return count;
}

Result<std::string> stringProp(const Json& props, std::string_view name, std::string_view fallback,
                               size_t minChars, size_t maxChars) {
  const Json* value = lookup(props, name);
  std::string text(fallback);
  if (value && !value->is_null()) {
    if (!value->is_string()) return failf("{} must contain {} to {} characters", name, minChars, maxChars);
    text = value->get<std::string>();
  }
  // Drawn text must decode: a broken byte would otherwise turn into a replacement mark in
  // the video without anyone having asked for one.
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    // The byte reported is a zero-based offset into the text, not a character position.
    if (decodeUtf8(text, i, length) < 0) return failf("{} is not valid UTF-8 (byte {})", name, i);
  }
  // The limits apply to characters, so a two-byte "é" uses up one.
  size_t n = characterCount(text);
  if (n < minChars || n > maxChars) return failf("{} must contain {} to {} characters", name, minChars, maxChars);
  return text;
}

Result<double> numberProp(const Json& props, std::string_view name, double fallback, double min, double max) {
  const Json* value = lookup(props, name);
  if (!value || value->is_null()) return fallback;
  // A value of another type becomes NaN, so the finite test below refuses it with the same message
  // as a number out of range.
  double x = value->is_number() ? value->get<double>() : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(x) || x < min || x > max) return failf("{} must be between {} and {}", name, min, max);
  return x;
}

Result<int> integerProp(const Json& props, std::string_view name, int fallback, int min, int max) {
  double x = TRY(numberProp(props, name, fallback, min, max));
  if (x != std::trunc(x)) return failf("{} must be an integer", name);
  // The cast cannot overflow, as numberProp has already held x between two ints. A JSON 3.0 passes
  // as 3, while 3.5 was refused above.
  return static_cast<int>(x);
}

Result<std::string> enumProp(const Json& props, std::string_view name, std::string_view fallback,
                             std::initializer_list<std::string_view> allowed) {
  const Json* value = lookup(props, name);
  if (!value || value->is_null()) return std::string(fallback);
  if (value->is_string()) {
    const auto& s = value->get_ref<const std::string&>();
    if (std::find(allowed.begin(), allowed.end(), s) != allowed.end()) return s;
  }
  return failf("{} must be one of {}", name, fmt::join(allowed, ", "));
}

Result<std::string> colorProp(const Json& props, std::string_view name, std::string_view fallback) {
  const Json* value = lookup(props, name);
  if (!value || value->is_null()) return std::string(fallback);
  if (!value->is_string() || !isHexColor(value->get_ref<const std::string&>()))
    return failf("{} must be a six-digit hex color", name);
  return lower(value->get_ref<const std::string&>());
}

Result<bool> booleanProp(const Json& props, std::string_view name, bool fallback) {
  const Json* value = lookup(props, name);
  if (!value) return fallback;
  // An explicit null is refused here, whereas the other readers take it as missing.
  if (!value->is_boolean()) return failf("{} must be a boolean", name);
  return value->get<bool>();
}

Result<Rgba> parseColor(std::string_view hex) {
  if (!isHexColor(hex)) return fail("invalid color");
  auto pair = [&](size_t at) {
    uint8_t v = 0;
    // The result needs no check: isHexColor has vouched for both digits, and two of them fit a
    // byte. "#1a2B3c" gives 26, 43 and 60.
    std::from_chars(hex.data() + at, hex.data() + at + 2, v, 16);
    return v;
  };
  return Rgba{pair(1), pair(3), pair(5), 255};
}

// The first character is dropped unexamined, and substr throws on an empty view, so validate the
// colour beforehand.
std::string ffmpegColor(std::string_view hex) { return "0x" + lower(hex.substr(1)); }

int64_t assetIndex(std::string_view key, std::string_view prefix) {
  if (!key.starts_with(prefix)) return -1;
  std::string_view digits = key.substr(prefix.size());
  bool negative = false;
  // from_chars accepts no leading plus, so the sign is taken off by hand.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return -1;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The digits must run to the end of the key, so "3x" gives -1, as does a number too large for
  // int64.
  if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
  // "-0" still counts as index 0, while "-3" is refused.
  if (negative && value != 0) return -1;
  return value;
}

// Ordering by number puts images.2 before images.10, which the map's text order reverses. Gaps
// close up: images.0 and images.5 give two adjacent paths, so a position in the result is not the
// asset's number.
std::vector<std::string> indexedAssets(const std::map<std::string, std::string>& assets, std::string_view prefix) {
  std::vector<std::pair<int64_t, std::string>> found;
  for (const auto& [key, path] : assets) {
    if (int64_t index = assetIndex(key, prefix); index >= 0) found.emplace_back(index, path);
  }
  // Stable on the key order of the map, so images.03 and images.3 keep a fixed order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (auto& [index, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace kx::templates
