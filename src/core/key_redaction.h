#pragma once
// The provider keys this process holds, and their removal from any text. Servers quote
// the key they were sent in their error messages ("API key AIza... is not valid"), so a
// text that came from a provider is passed through redact() before it reaches a reply,
// an event, a log line or a file; the log, the event channel and the bridge's error reply
// do it once more on their way out.

#include <string>
#include <string_view>

#include "core/json.h"

namespace kx::keys {

// What stands where a key was.
inline constexpr std::string_view kRemoved = "[key removed]";

// Remembers a key for the rest of the process (the preferences service calls it whenever
// it reads or sets one). Keys shorter than 16 characters are not remembered: a short key
// would be cut out of every text that happens to contain it, and real provider keys are
// 39 characters or more.
void remember(std::string_view key);

// `text` with every remembered key replaced by kRemoved.
std::string redact(std::string_view text);

// The same for every string in a JSON value, member names included.
OrderedJson redactJson(const OrderedJson& value);

}  // namespace kx::keys
