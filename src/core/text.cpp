/*
 * Decodes UTF-8 one sequence at a time and builds message text on top of that. Both echoed and
 * quote cut their input with echoedBytes, which steps through it with decodeUtf8, so the cut never
 * splits a valid character, and bytes that do not decode still count towards the bound.
 */
#include "core/text.h"

#include <cctype>

#include <fmt/format.h>

namespace kx {

int decodeUtf8(std::string_view s, size_t i, size_t& length) {
  auto c = static_cast<unsigned char>(s[i]);
  int need = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  length = 1;
  if (need == 0) return c;
  if (need < 0 || i + need >= s.size()) return -1;
  // The mask keeps the lead byte's payload bits, and each continuation byte adds six more. For E2
  // 82 AC, need is 2 and the mask 0x0F, so cp goes 0x2, 0x82, 0x20AC.
  int cp = need == 0 ? c : c & (0x3F >> need);
  for (int k = 1; k <= need; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc >> 6) != 0x2) return -1;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The smallest code point each length may carry. C0 80 would decode to 0, below 0x80, and is
  // refused as overlong; surrogates and values past 0x10FFFF are refused too.
  static constexpr int minimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  length = need + 1;
  return cp;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(ending[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trimAsciiSpace(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

namespace {

// The length in bytes of the first kMaxEchoedChars characters (undecodable bytes count one each).
size_t echoedBytes(std::string_view s) {
  size_t i = 0;
  for (size_t chars = 0; i < s.size() && chars < kMaxEchoedChars; ++chars) {
    size_t length = 1;
    decodeUtf8(s, i, length);
    i += length;
  }
  return i;
}

}  // namespace

std::string echoed(std::string_view s) {
  size_t kept = echoedBytes(s);
  return kept == s.size() ? std::string(s) : std::string(s.substr(0, kept)) + "...";
}

std::string quote(std::string_view whole) {
  // Cut before escaping, so the bound counts source characters: 200 line feeds are all kept and
  // come out as 400 characters between the quotes.
  std::string_view s = whole.substr(0, echoedBytes(whole));
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t length = 1;
    int cp = decodeUtf8(s, i, length);
    if (cp < 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F) {
      switch (cp) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default: out += fmt::format("\\x{:02x}", cp);
      }
    } else {
      out.append(s.substr(i, length));
    }
    i += length;
  }
  out += '"';
  if (s.size() < whole.size()) out += "...";
  return out;
}

}  // namespace kx
