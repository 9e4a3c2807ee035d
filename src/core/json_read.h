#pragma once
// Members of an API answer, read as a strict decoder reads them: a missing or null member
// is empty, a member of another type fails naming it (the answer is then unusable,
// whatever else it holds).

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace kx {

// The answer as a JSON object.
Result<Json> parseAnswer(std::string_view body);

Result<std::string> textOf(const Json& object, const char* name);
Result<bool> flagOf(const Json& object, const char* name);
Result<long long> integerOf(const Json& object, const char* name);
// An empty object or list stands for a missing one. The member itself, not a copy: an
// answer may carry a whole video inline.
Result<const Json*> objectOf(const Json& object, const char* name);
Result<const Json*> listOf(const Json& object, const char* name);

}  // namespace kx
