#pragma once
// JSON bodies and answers of the devhost's HTTP endpoints.

#include <optional>
#include <string>

#include "core/json.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kx::devhost {

// The body as a JSON object, nested at most kMaxJsonDepth deep; on failure answers 400 with
// {"ok": false, "error"} and returns nullopt.
std::optional<Json> parseBody(const httplib::Request& request, httplib::Response& response);
void answerOk(httplib::Response& response, const OrderedJson& result);
void answerError(httplib::Response& response, int status, const std::string& error);

}  // namespace kx::devhost
