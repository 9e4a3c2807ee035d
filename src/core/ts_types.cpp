/*
 * Collects named record types and writes them out as TypeScript. A name is claimed before its
 * fields are read and defined after, so a record that refers to itself finds its name taken and
 * the recursion stops.
 */
#include "core/ts_types.h"

#include <fmt/format.h>

namespace kx {

std::string TsTypes::list(const std::string& item) {
  // The brackets keep [] applied to the whole expression: "Record<string, string>" becomes
  // "(Record<string, string>)[]".
  return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
}

bool TsTypes::claim(const std::string& name, std::type_index type) {
  auto [it, fresh] = byName_.try_emplace(name, Declared{type, {}});
  if (fresh) return true;
  if (it->second.type != type) problems_.push_back(fmt::format("two different records are named {}", name));
  return false;
}

// Declared once its fields are known, so a record follows the records it uses.
void TsTypes::define(const std::string& name, const std::string& body) {
  byName_.at(name).body = body;
  order_.push_back(name);
}

std::string TsTypes::field(std::string_view key, bool optional, const std::string& type) {
  return fmt::format("  {}{}: {};\n", key, optional ? "?" : "", type);
}

std::string TsTypes::declarations() const {
  std::string out;
  for (const auto& name : order_) out += fmt::format("export type {} = {{\n{}}};\n", name, byName_.at(name).body);
  return out;
}

}  // namespace kx
