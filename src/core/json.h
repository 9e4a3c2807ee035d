#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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
// nlohmann's message without the "[json.exception.type_error.302] " tag meant for its own
// developers.
std::string withoutJsonTag(std::string_view message);

// The problems a stored record's reading found, refused together ("a; b").
[[noreturn]] void refuseJsonProblems(const std::vector<std::string>& problems);

// How a KX_JSON_RECORD reads.
enum class JsonReading {
  // Arguments from the page: a missing key keeps the field's default; anything of the wrong
  // type, null included, refuses the record at its first such key.
  Page,
  // A file this system wrote, perhaps in an older release, perhaps edited by hand: a missing
  // or null member keeps the field as it is (an optional one becomes empty on null), and a
  // member of the wrong type keeps it too and is named ("\"windowWidth\": expected an
  // integer, got string"). readStoredRecord reports every such name; from_json refuses them
  // together. A nested record is read the same way, its names joined with a dot.
  Stored,
};

// A record's reading and writing rules, declared beside its fields as
//   static constexpr JsonRecordRules kJsonRules{.reading = ..., .omitWhenEmpty = "a b"};
// Field names are separated by spaces. A record without them reads as Page and writes
// every field.
struct JsonRecordRules {
  JsonReading reading = JsonReading::Page;
  std::string_view omitWhenEmpty;  // left out when empty (a string, a list, an unset optional)
  std::string_view nullWhenEmpty;  // written as null when empty
};

namespace json_record {

template <typename T>
JsonRecordRules rulesOf() {
  if constexpr (requires { T::kJsonRules; }) return T::kJsonRules;
  else return {};
}

bool listed(std::string_view names, std::string_view name);
std::string wrongType(std::string_view key, std::string_view wanted, std::string_view got);

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

template <typename T>
concept Record = requires(const Json& j, T& t) { readStoredRecord(j, t, std::string_view{}); };
template <typename T>
concept ListOfRecords = IsList<T>::value && Record<typename T::value_type>;

// What a field holds, in the words of a wrong-type problem.
template <typename T>
constexpr const char* kindOf() {
  if constexpr (IsOptional<T>::value) return kindOf<typename T::value_type>();
  else if constexpr (std::same_as<T, std::string>) return "a string";
  else if constexpr (std::same_as<T, bool>) return "a boolean";
  else if constexpr (std::integral<T>) return "an integer";
  else if constexpr (std::floating_point<T>) return "a number";
  else if constexpr (std::same_as<T, std::vector<std::string>>) return "a list of strings";
  else if constexpr (IsList<T>::value) return "a list";
  else return "an object";
}

template <typename T>
bool isEmpty(const T& value) {
  if constexpr (IsOptional<T>::value) return !value.has_value();
  else if constexpr (requires { value.empty(); }) return value.empty();
  else return false;
}

// nlohmann 3.11.2 converts no std::optional: an unset one is null, a set one its value.
template <typename J, typename T>
J toJson(const T& value) {
  if constexpr (IsOptional<T>::value) return value ? J(*value) : J(nullptr);
  else return J(value);
}

template <typename J, typename T>
T fromJson(const J& value) {
  if constexpr (IsOptional<T>::value) return value.template get<typename T::value_type>();
  else return value.template get<T>();
}

template <typename J, typename T>
void writeField(J& object, const char* key, const T& field, const JsonRecordRules& rules) {
  if (isEmpty(field) && listed(rules.omitWhenEmpty, key)) return;
  if (isEmpty(field) && listed(rules.nullWhenEmpty, key)) object[key] = nullptr;
  else object[key] = toJson<J>(field);
}

// One field of a Page record: a missing key keeps the default; numbers are read with
// readNumber, everything else with the field type's from_json.
template <typename J, typename T>
void readPageField(const J& object, const char* key, T& field, const T& fallback, const JsonRecordRules& rules) {
  auto it = object.find(key);
  if (it == object.end()) {
    field = fallback;
  } else if (it->is_null() && listed(rules.nullWhenEmpty, key)) {
    // What the record writes for an empty field reads back as one.
    field = T{};
  } else if constexpr (StrictNumber<T>) {  // NOLINT(bugprone-branch-clone): discarded branches look alike
    auto number = readNumber<T>(*it);
    if (!number) refuseJson(fmt::format("{} {}", key, number.error().message));
    field = *number;
  } else if constexpr (IsOptional<T>::value) {
    if (it->is_null()) field.reset();
    else field = fromJson<J, T>(*it);
  } else {
    field = it->template get<T>();
  }
}

template <typename J, typename T>
void readStoredField(const J& object, std::string_view prefix, const char* key, T& field,
                     std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_null()) {
    if constexpr (IsOptional<T>::value) field.reset();
    return;
  }
  std::string name = prefix.empty() ? std::string(key) : fmt::format("{}.{}", prefix, key);
  auto wrong = [&] { problems.push_back(wrongType(name, kindOf<T>(), it->type_name())); };
  if constexpr (Record<T>) {
    if (!it->is_object()) return wrong();
    auto nested = readStoredRecord(*it, field, std::string_view(name));
    problems.insert(problems.end(), nested.begin(), nested.end());
  } else if constexpr (StrictNumber<T>) {
    auto number = readNumber<T>(*it);
    if (!number) return wrong();
    field = *number;
  } else {
    try {
      field = fromJson<J, T>(*it);
    } catch (const typename J::exception& e) {
      // A list of records says which of its members was wrong; any other value only that it was.
      if constexpr (ListOfRecords<T>) {
        if (it->is_array()) return problems.push_back(fmt::format("\"{}\": {}", name, ::kx::withoutJsonTag(e.what())));
      }
      wrong();
    }
  }
}

}  // namespace json_record

#define KX_JSON_WRITE_FIELD(field) \
  ::kx::json_record::writeField(nlohmann_json_j, #field, nlohmann_json_t.field, kx_json_rules);
#define KX_JSON_VISIT_FIELD(field) visit(#field, nlohmann_json_t.field);
#define KX_JSON_READ_FIELD(field) \
  ::kx::json_record::readPageField(nlohmann_json_j, #field, nlohmann_json_t.field, nlohmann_json_default_obj.field, \
                                   kx_json_rules);
#define KX_JSON_READ_STORED_FIELD(field) \
  ::kx::json_record::readStoredField(nlohmann_json_j, kx_json_prefix, #field, nlohmann_json_t.field, kx_json_problems);

// Declares to_json/from_json for a record, for both Json and OrderedJson, writing keys in
// the order the fields are listed, and readStoredRecord, which reads the Stored way over
// the record's current values and returns the problems instead of throwing. How it reads
// and which empty fields it leaves out or writes as null follow the record's kJsonRules.
// `visitRecordFields` hands each field's key and value to a visitor, so the page's
// TypeScript types are written from the same list (core/ts_types.h).
#define KX_JSON_RECORD(Type, ...)                                                              \
  static constexpr std::string_view kJsonRecordName = #Type;                                   \
  template <typename Visitor>                                                                  \
  friend void visitRecordFields(const Type& nlohmann_json_t, Visitor&& visit) {                \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_VISIT_FIELD, __VA_ARGS__))                \
  }                                                                                            \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {           \
    const ::kx::JsonRecordRules kx_json_rules = ::kx::json_record::rulesOf<Type>();            \
    nlohmann_json_j = BasicJsonType::object();                                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_WRITE_FIELD, __VA_ARGS__))                \
  }                                                                                            \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend std::vector<std::string> readStoredRecord(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t, \
                                                   std::string_view kx_json_prefix = {}) {     \
    if (!nlohmann_json_j.is_object()) {                                                        \
      return {fmt::format("expected an object, got {}", nlohmann_json_j.type_name())};         \
    }                                                                                          \
    std::vector<std::string> kx_json_problems;                                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_READ_STORED_FIELD, __VA_ARGS__))          \
    return kx_json_problems;                                                                   \
  }                                                                                            \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {         \
    if (::kx::json_record::rulesOf<Type>().reading == ::kx::JsonReading::Stored) {             \
      auto problems = readStoredRecord(nlohmann_json_j, nlohmann_json_t);                      \
      if (!problems.empty()) ::kx::refuseJsonProblems(problems);                               \
      return;                                                                                  \
    }                                                                                          \
    if (!nlohmann_json_j.is_object()) {                                                        \
      ::kx::refuseJson(fmt::format("type must be object, but is {}", nlohmann_json_j.type_name())); \
    }                                                                                          \
    const Type nlohmann_json_default_obj{};                                                    \
    const ::kx::JsonRecordRules kx_json_rules = ::kx::json_record::rulesOf<Type>();            \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KX_JSON_READ_FIELD, __VA_ARGS__))                 \
  }

// Compact text; invalid UTF-8 (a file name from disk, say) is replaced, never thrown.
template <typename J>
std::string dumpJson(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace kx
