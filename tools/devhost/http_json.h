#pragma once
// JSON bodies and answers of the devhost's HTTP endpoints.

#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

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
// A bridge call's answer, worded as the app's transport words it (replyMessage: the error's
// code beside its text, stored keys cut out).
void answerCall(httplib::Response& response, int status, const Result<OrderedJson>& outcome);

}  // namespace kx::devhost
