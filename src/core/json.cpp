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

}  // namespace kx
