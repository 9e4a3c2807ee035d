/*
 * Turns request bodies into JSON and results into JSON replies. parseBody() answers a bad body
 * itself, so a handler that gets nullopt just returns.
 */
#include "http_json.h"

#include <httplib.h>

#include "core/bridge.h"

namespace kx::devhost {

std::optional<Json> parseBody(const httplib::Request& request, httplib::Response& response) {
  auto body = parseJsonLimited(request.body);
  if (!body) {
    answerError(response, 400, "request body is " + body.error().message);
    return std::nullopt;
  }
  // Valid JSON such as [1] is refused here, so handlers can look up members at once.
  if (!body->is_object()) {
    answerError(response, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  return std::move(*body);
}

void answerOk(httplib::Response& response, const OrderedJson& result) {
  response.set_content(dumpJson(OrderedJson{{"ok", true}, {"result", result}}), "application/json");
}

// Status and outcome are independent: /_bridge/call sends 200 even when the called method failed,
// and the body tells the two apart.
void answerCall(httplib::Response& response, int status, const Result<OrderedJson>& outcome) {
  response.status = status;
  response.set_content(dumpJson(replyMessage(nullptr, outcome)), "application/json");
}

void answerError(httplib::Response& response, int status, const std::string& error) {
  response.status = status;
  response.set_content(dumpJson(OrderedJson{{"ok", false}, {"error", error}}), "application/json");
}

}  // namespace kx::devhost
