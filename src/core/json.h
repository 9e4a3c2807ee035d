#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kx {
using Json = nlohmann::json;
// Where the order of keys is part of a format (records on disk, event payloads).
using OrderedJson = nlohmann::ordered_json;

// Declares to_json/from_json for a record, for both Json and OrderedJson, writing keys in
// the order the fields are listed. Reading is lenient the way the page expects: a missing
// key keeps the field's default.
#define KX_JSON_RECORD(Type, ...)                                                              \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {           \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                   \
  }                                                                                            \
  template <typename BasicJsonType>                                                            \
    requires nlohmann::detail::is_basic_json<BasicJsonType>::value                             \
  friend void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {         \
    const Type nlohmann_json_default_obj{};                                                    \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM_WITH_DEFAULT, __VA_ARGS__))    \
  }

// Compact text; invalid UTF-8 (a file name from disk, say) is replaced, never thrown.
template <typename J>
std::string dumpJson(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace kx
