#pragma once
// The request checks a real server makes before it does any work: members of the right
// type, values from the allowed sets, no member it does not know. Each returns the
// problem as the API words a bad request, or nothing.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::fakeapi {

using Problem = std::optional<std::string>;

// `object` must be a JSON object holding only the named members.
Problem onlyMembers(const nlohmann::json& object, std::string_view where, std::initializer_list<std::string_view> known);
// Present and a string (or a missing optional member).
Problem stringMember(const nlohmann::json& object, std::string_view where, const char* name, bool required);
// An optional member that, when present, is one of `allowed`.
Problem oneOf(const nlohmann::json& object, std::string_view where, const char* name,
              const std::vector<std::string_view>& allowed);
// An optional integer member within [low, high].
Problem integerIn(const nlohmann::json& object, std::string_view where, const char* name, long low, long high);
// Standard base64 with padding, nothing else.
bool isBase64(std::string_view text);
// The decoded length of valid base64.
size_t base64Length(std::string_view text);

}  // namespace kx::fakeapi

namespace kx::fakeapi {
// Standard base64 with padding, for the fake's own answers.
std::string encodeBase64(std::string_view bytes);
}  // namespace kx::fakeapi
