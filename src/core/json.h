#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kx {
using Json = nlohmann::json;
// Where the order of keys is part of a format (records on disk, event payloads).
using OrderedJson = nlohmann::ordered_json;

// Copying, printing and comparing a value recurse once per level of nesting, so a document
// from outside nested deeper than this is refused while it is parsed, before any of that
// can run out of stack. Nothing the page or a test control sends comes close.
inline constexpr int kMaxJsonDepth = 64;

// Each value costs the parser 16 bytes and a container another 40 or so, so three bytes of
// "[]," became sixty; past this many values a document from outside is refused while it
// is parsed. A transcript of 20,000 timed words is about 100,000.
inline constexpr size_t kMaxJsonValues = size_t{1} << 20;

// Parses text from outside the process: "not valid JSON", "nested deeper than 64 levels"
// as soon as the parser reaches the 65th level, or "more than 1048576 values" at the one
// after that (the rest is never read or built).
Result<Json> parseJsonLimited(std::string_view text);

// Numbers from outside, read exactly: nlohmann's own get<int>() truncates 1.5, turns true
// into 1 and wraps 4294967297 into 1. An integer is taken only when the JSON value is an
// integer that T holds; a floating-point number only from a JSON number. The error reads
// after the value's name ("must be an integer from 0 to 4294967295").
template <typename T>
concept StrictNumber = std::is_arithmetic_v<T> && !std::same_as<T, bool>;

template <StrictNumber T, typename J>
Result<T> readNumber(const J& value) {
  if constexpr (std::floating_point<T>) {
    if (!value.is_number()) return fail("must be a number");
    return value.template get<T>();
  } else {
    if (value.is_number_unsigned()) {
      auto v = value.template get<std::uint64_t>();
      if (std::in_range<T>(v)) return static_cast<T>(v);
    } else if (value.is_number_integer()) {
      auto v = value.template get<std::int64_t>();
      if (std::in_range<T>(v)) return static_cast<T>(v);
    } else {
      return fail("must be an integer");
    }
    return failf("must be an integer from {} to {}", std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  }
}

// Throws the type error that from_json functions throw; the method table passes its text on.
[[noreturn]] void refuseJson(const std::string& what);

// One field of a KX_JSON_RECORD: a missing key keeps the default; numbers are read with
// readNumber, everything else with the field type's from_json.
template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename J, typename T>
void readRecordField(const J& object, const char* key, T& field, const T& fallback) {
  auto it = object.find(key);
  if (it == object.end()) {
    field = fallback;
  } else if constexpr (kIsOptional<T>) {
    typename T::value_type value{};
    readRecordField(object, key, value, value);
    field = std::move(value);
  } else if constexpr (StrictNumber<T>) {
    auto number = readNumber<T>(*it);
    if (!number) refuseJson(fmt::format("{} {}", key, number.error().message));
    field = *number;
  } else {
    field = it->template get<T>();
  }
}

// An empty std::optional field is left out of the object, not written as null: the page
// reads an absent key as "not said", and the record's TypeScript type marks it optional.
template <typename J, typename T>
void writeRecordField(J& object, const char* key, const T& field) {
  if constexpr (kIsOptional<T>) {
    if (field) object[key] = *field;
  } else {
    object[key] = field;
  }
}

#define KX_JSON_WRITE_FIELD(field) ::kx::writeRecordField(nlohmann_json_j, #field, nlohmann_json_t.field);
#define KX_JSON_VISIT_FIELD(field) visit(#field, nlohmann_json_t.field);
#define KX_JSON_READ_FIELD(field) \
  ::kx::readRecordField(nlohmann_json_j, #field, nlohmann_json_t.field, nlohmann_json_default_obj.field);

// Declares to_json/from_json for a record, for both Json and OrderedJson, writing keys in
// the order the fields are listed. Reading is lenient the way the page expects: a missing
// key keeps the field's default. Numbers are strict (readNumber). `visitRecordFields`
// hands each field's key and value to a visitor, so the page's TypeScript types are
// written from the same list (core/ts_types.h).
#define KX_JSON_RECORD(Type, ...)                                                              \
  static constexpr std::string_view kJsonRecordName = #Type;                                   \
  template <typename Visitor>                                                                  \
  friend void visitRecordFields(const Type& nlohmann_json_t, Visitor&& visit) {                \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_VISIT_FIELD, __VA_ARGS__))                \
  }                                                                                            \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {           \
    nlohmann_json_j = BasicJsonType::object();                                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_WRITE_FIELD, __VA_ARGS__))                \
  }                                                                                            \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {         \
    if (!nlohmann_json_j.is_object()) {                                                        \
      ::kx::refuseJson(fmt::format("type must be object, but is {}", nlohmann_json_j.type_name())); \
    }                                                                                          \
    const Type nlohmann_json_default_obj{};                                                    \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_READ_FIELD, __VA_ARGS__))                 \
  }

// Compact text; invalid UTF-8 (a file name from disk, say) is replaced, never thrown.
template <typename J>
std::string dumpJson(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace kx
