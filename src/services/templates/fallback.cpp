/*
 * Finds an installed font for a code point through fontconfig and caches the answer per code point
 * and weight. On a cache miss, fallbackFont calls ask, which builds a pattern, requests colour
 * where prefersColour says so, and accepts the match only if its character set holds the code
 * point. One mutex guards the map.
 */
#include "services/templates/fallback.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <utility>

namespace kx::templates {
namespace {

std::optional<FontSource> ask(char32_t codePoint, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  if (prefersColour(codePoint)) FcPatternAddBool(pattern, FC_COLOR, FcTrue);
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, codePoint);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  // The pattern holds its own reference to the set, so this one can go.
  FcCharSetDestroy(wanted);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<FontSource> found;
  FcCharSet* has = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  // The best match may still lack the code point when nothing installed has it.
  if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, codePoint) &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // file points into match, so the path must be copied before match is destroyed.
    found = FontSource{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace

bool prefersColour(char32_t c) {
  return (c >= 0x1F300 && c <= 0x1F5FF) || (c >= 0x1F600 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) ||
         (c >= 0x1F900 && c <= 0x1FAFF) || (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x2600 && c <= 0x27BF);
}

std::optional<FontSource> fallbackFont(char32_t codePoint, bool bold) {
  static std::mutex lock;
  static std::map<std::pair<char32_t, bool>, std::optional<FontSource>> known;
  std::lock_guard hold(lock);
  auto [it, fresh] = known.try_emplace({codePoint, bold});
  // Runs under the lock, so threads wanting the same key query once. An empty answer is kept too.
  if (fresh) it->second = ask(codePoint, bold);
  return it->second;
}

}  // namespace kx::templates
