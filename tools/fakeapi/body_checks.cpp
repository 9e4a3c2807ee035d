/*
 * Checks the members of request JSON and words what is wrong as an error message. Each check
 * returns nullopt when it finds nothing wrong, so a caller can run them in turn and stop at the
 * first message. Apart from required strings, an absent member passes. The base64 functions
 * validate, measure and encode inline data.
 */
#include "body_checks.h"

#include <algorithm>

namespace kx::fakeapi {

namespace {
// Builds the dotted path used in messages: "a.b" and "c" give "a.b.c", while an empty where, the
// top level, gives "c".
std::string at(std::string_view where, std::string_view name) {
  return where.empty() ? std::string(name) : std::string(where) + "." + std::string(name);
}
}  // namespace

// Reports the first unknown name. It also refuses a value that is not an object, which the other
// checks would not notice as such: find() on it just finds nothing.
Problem onlyMembers(const nlohmann::json& object, std::string_view where, std::initializer_list<std::string_view> known) {
  if (!object.is_object()) return "Invalid value at '" + std::string(where) + "': expected an object";
  for (const auto& [name, value] : object.items()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      return "Invalid JSON payload received. Unknown name \"" + name + "\" at '" + std::string(where) +
             "': Cannot find field.";
    }
  }
  return std::nullopt;
}

Problem stringMember(const nlohmann::json& object, std::string_view where, const char* name, bool required) {
  auto it = object.find(name);
  if (it == object.end()) return required ? Problem("Missing required field " + at(where, name)) : std::nullopt;
  // An explicit null counts as present and is refused here, even for an optional member.
  if (!it->is_string()) return "Invalid value at '" + at(where, name) + "': expected a string";
  return std::nullopt;
}

Problem oneOf(const nlohmann::json& object, std::string_view where, const char* name,
              const std::vector<std::string_view>& allowed) {
  // Has to come first, because get<std::string>() below throws on a value that is not a string.
  if (auto p = stringMember(object, where, name, false)) return p;
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  auto value = it->get<std::string>();
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    return "Invalid value at '" + at(where, name) + "' (" + value + ")";
  }
  return std::nullopt;
}

// Both bounds are allowed values.
Problem integerIn(const nlohmann::json& object, std::string_view where, const char* name, long low, long high) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // Goes by how the number was written: 5 passes, 5.0 is a floating-point value and does not.
  if (!it->is_number_integer()) return "Invalid value at '" + at(where, name) + "': expected an integer";
  long value = it->get<long>();
  if (value < low || value > high) {
    return "Value of " + at(where, name) + " out of range [" + std::to_string(low) + ", " + std::to_string(high) +
           "]: " + std::to_string(value);
  }
  return std::nullopt;
}

// Accepts the standard alphabet with its padding; empty text passes.
bool isBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      // Padding may stand only in the last two places: "QQ==" passes, "Q===" fails at its second
      // character.
      if (i + 2 < text.size()) return false;
      ++padding;
    } else if (!plain || padding > 0) {
      // Also refuses a letter after padding, as in "QQ=A".
      return false;
    }
  }
  return true;
}

// The number of bytes the text decodes to, without decoding it: "QUI=" gives 4 / 4 * 3 - 1 = 2.
// Expects text that isBase64() accepts.
size_t base64Length(std::string_view text) {
  size_t padding = 0;
  while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  return text.size() / 4 * 3 - padding;
}

}  // namespace kx::fakeapi

namespace kx::fakeapi {

std::string encodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Goes through unsigned char so that bytes from 0x80 up are not sign-extended into the
  // neighbouring bits.
  auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  // Three bytes form 24 bits, cut into four 6-bit indexes from the top: "Man" becomes "TWFu".
  // Written as i + 2 < size because size - 2 would wrap for shorter input.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left fills two characters, the second padded with zero bits: "M" becomes "TQ==".
  if (i + 1 == bytes.size()) {
    unsigned v = byte(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes left fill three characters: "Ma" becomes "TWE=".
    unsigned v = byte(i) << 16 | byte(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += '=';
  }
  return out;
}

}  // namespace kx::fakeapi
