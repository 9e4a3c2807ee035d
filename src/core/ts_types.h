#pragma once
// The TypeScript type of each value that crosses the bridge, read from the C++ types
// themselves: a KX_JSON_RECORD becomes a named object type from its field list, so the
// page's types (frontend/src/bridge/methods.ts, written by tools/bridgegen) cannot drift
// from the records. A type whose JSON is written by hand has no field list to read and
// is `unknown` to the page until it becomes a record.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "core/json.h"
#include "core/json_values.h"
#include "core/result.h"

namespace kx {

template <typename T>
concept JsonRecord = requires { T::kJsonRecordName; };

class TsTypes {
 public:
  // The type expression for T, declaring the records it uses on the way. Two different
  // records of one name are refused: the page would see one type for both.
  template <typename T>
  std::string of() {
    if constexpr (std::is_same_v<T, bool>) {
      return "boolean";
    } else if constexpr (StrictNumber<T> || std::is_same_v<T, JsonNumber>) {
      return "number";
    } else if constexpr (std::is_same_v<T, std::string>) {
      return "string";
    } else if constexpr (requires { typename Unwrap<T>::Item; }) {
      return Unwrap<T>::write(*this);
    } else if constexpr (JsonRecord<T>) {
      return record<T>();
    } else {
      return "unknown";
    }
  }

  // The result type of a call that answers R or Result<R>; Result<void> answers null.
  template <typename R>
  std::string resultOf() {
    if constexpr (std::is_same_v<R, Result<void>>) return "null";
    else if constexpr (requires { typename R::error_type; }) return of<typename R::value_type>();
    else return of<R>();
  }

  // "export type Name = { ... };" for every record met, in the order first met.
  [[nodiscard]] std::string declarations() const;
  [[nodiscard]] const std::vector<std::string>& problems() const { return problems_; }

 private:
  template <typename T>
  struct Unwrap {};
  template <typename T>
  struct Unwrap<std::vector<T>> {
    using Item = T;
    static std::string write(TsTypes& t) { return list(t.of<T>()); }
  };
  template <typename T>
  struct Unwrap<std::map<std::string, T>> {
    using Item = T;
    static std::string write(TsTypes& t) { return "Record<string, " + t.of<T>() + ">"; }
  };

  static std::string list(const std::string& item);

  template <typename T>
  std::string record() {
    std::string name(T::kJsonRecordName);
    if (!claim(name, typeid(T))) return name;
    std::string body;
    // The type says what the wire holds: a field the record leaves out when empty is
    // optional, one it writes as null when empty (an unset std::optional, unless left out)
    // may be null.
    const JsonRecordRules rules = json_record::rulesOf<T>();
    visitRecordFields(T{}, [&]<typename F>(const char* key, const F&) {
      const bool omitted = json_record::listed(rules.omitWhenEmpty, key);
      std::string type;
      if constexpr (json_record::IsOptional<F>::value) type = of<typename F::value_type>();
      else type = of<F>();
      const bool nullable = !omitted && (json_record::IsOptional<F>::value || json_record::listed(rules.nullWhenEmpty, key));
      body += field(key, omitted, nullable ? type + " | null" : type);
    });
    define(name, body);
    return name;
  }

  // False when the name is already declared (or being declared) for this type.
  bool claim(const std::string& name, std::type_index type);
  void define(const std::string& name, const std::string& body);
  static std::string field(std::string_view key, bool optional, const std::string& type);

  struct Declared {
    std::type_index type;
    std::string body;
  };
  std::map<std::string, Declared> byName_;
  std::vector<std::string> order_;
  std::vector<std::string> problems_;
};

}  // namespace kx
