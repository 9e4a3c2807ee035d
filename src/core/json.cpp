#include "core/json.h"

namespace kx {
namespace {

// Thrown from the parser's callback to end the parse at once: the parser keeps a few bytes
// of bookkeeping per open level, so reading on through 256 MB of "[" would cost gigabytes.
struct TooDeep {};
struct TooMany {};

}  // namespace

Result<Json> parseJsonLimited(std::string_view text) {
  using Event = Json::parse_event_t;
  // The callback's depth counts the containers around the one starting: 0 for the outermost.
  size_t values = 0;
  Json::parser_callback_t limit = [&values](int depth, Event event, Json&) {
    bool opens = event == Event::object_start || event == Event::array_start;
    if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
    if ((opens || event == Event::value) && ++values > kMaxJsonValues) throw TooMany{};
    return true;
  };
  try {
    Json parsed = Json::parse(text, limit, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("not valid JSON");
    return parsed;
  } catch (const TooDeep&) {
    return failf("nested deeper than {} levels", kMaxJsonDepth);
  } catch (const TooMany&) {
    return failf("more than {} values", kMaxJsonValues);
  }
}

void refuseJson(const std::string& what) { throw Json::type_error::create(302, what, nullptr); }

void refuseJsonProblems(const std::vector<std::string>& problems) {
  std::string joined;
  for (const auto& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
  refuseJson(joined);
}

std::string withoutJsonTag(std::string_view message) {
  if (message.starts_with("[json.exception")) {
    if (auto close = message.find("] "); close != std::string_view::npos) message.remove_prefix(close + 2);
  }
  return std::string(message);
}

namespace json_record {

bool listed(std::string_view names, std::string_view name) {
  while (!names.empty()) {
    size_t end = names.find(' ');
    if (names.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return false;
}

std::string wrongType(std::string_view key, std::string_view wanted, std::string_view got) {
  return fmt::format("\"{}\": expected {}, got {}", key, wanted, got);
}

}  // namespace json_record

}  // namespace kx
