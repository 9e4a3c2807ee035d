/*
 * Reads typed members out of a parsed JSON object. The readers share one lookup that folds a
 * missing and a null member into a null pointer; each then substitutes its own empty value or
 * checks the type before handing the value out. parseAnswer insists on an object first, because
 * find() on any other JSON type reports nothing found and every member would read as empty.
 */
#include "core/json_read.h"

namespace kx {

namespace {

// The pointer leads into `object`, so it holds only while that object lives unchanged.
const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

Error wrongType(const char* name, const Json& value, const char* wanted) {
  return Error{fmt::format("member \"{}\" is {}, not {}", name, value.type_name(), wanted)};
}

}  // namespace

Result<Json> parseAnswer(std::string_view body) {
  auto parsed = TRY(parseJsonLimited(body));
  if (!parsed.is_object()) return failf("answer is {}, not an object", parsed.type_name());
  return parsed;
}

Result<std::string> textOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return std::string();
  if (!value->is_string()) return std::unexpected(wrongType(name, *value, "a string"));
  return value->get<std::string>();
}

Result<bool> flagOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return false;
  if (!value->is_boolean()) return std::unexpected(wrongType(name, *value, "a boolean"));
  return value->get<bool>();
}

Result<long long> integerOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return 0LL;
  // The reader's own reason is dropped; a refused number is reported as "is number, not an
  // integer".
  auto number = readNumber<long long>(*value);
  if (!number) return std::unexpected(wrongType(name, *value, "an integer"));
  return *number;
}

Result<const Json*> objectOf(const Json& object, const char* name) {
  // Static, so the returned pointer outlives the call.
  static const Json empty = Json::object();
  const Json* value = member(object, name);
  if (!value) return &empty;
  if (!value->is_object()) return std::unexpected(wrongType(name, *value, "an object"));
  return value;
}

Result<const Json*> listOf(const Json& object, const char* name) {
  static const Json empty = Json::array();
  const Json* value = member(object, name);
  if (!value) return &empty;
  if (!value->is_array()) return std::unexpected(wrongType(name, *value, "a list"));
  return value;
}

}  // namespace kx
