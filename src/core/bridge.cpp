/*
 * Turns a raw page message into a call on the method table, and the outcome into a JSON reply.
 * receive checks a message in stages (size, syntax, shape, ready signal, id, then
 * parseCallRequest) and hands what passes to a worker that runs invoke. call skips those stages
 * for a request already decoded and runs invoke through the worker group on the calling thread.
 */
#include "core/bridge.h"

#include "core/key_redaction.h"
#include "core/log.h"
#include "core/text.h"

namespace kx {

Result<CallRequest> parseCallRequest(Json&& message) {
  if (!message.is_object()) return fail(ErrorCode::invalidInput, "bridge message must be an object");
  auto service = message.find("service");
  auto method = message.find("method");
  if (service == message.end() || !service->is_string()) return fail(ErrorCode::invalidInput, "bridge call without a service name");
  if (method == message.end() || !method->is_string()) return fail(ErrorCode::invalidInput, "bridge call without a method name");
  CallRequest request{service->get<std::string>(), method->get<std::string>()};
  // A null "args" counts as absent, so the request keeps its default empty array; an object or a
  // bare value is refused.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_array()) return failf(ErrorCode::invalidInput, "invalid arguments for {}.{}: arguments must be a list", request.service, request.method);
    request.args = std::move(*args);
  }
  return request;
}

OrderedJson replyMessage(const Json& id, const Result<OrderedJson>& outcome) {
  OrderedJson reply = OrderedJson::object();
  if (!id.is_null()) reply["id"] = id;
  reply["ok"] = outcome.has_value();
  if (outcome) {
    reply["result"] = *outcome;
  } else {
    reply["error"] = keys::redact(outcome.error().message);
    reply["code"] = errorCodeName(outcome.error().code);
  }
  return reply;
}

Result<OrderedJson> Bridge::call(const CallRequest& request) const {
  // This answer stands unless the group runs the lambda, which overwrites it.
  Result<OrderedJson> outcome = fail(ErrorCode::unavailable, kShuttingDown);
  workers_.runHere([&] { outcome = invoke(request); });
  return outcome;
}

// The names come from the page: quoted, a line feed in one cannot start a log line of its own.
Result<OrderedJson> Bridge::invoke(const CallRequest& request) const {
  auto outcome = methods_.call(request.service, request.method, request.args);
  // The table is asked only after a failure, and an error from a method that exists is returned
  // without this log line.
  if (!outcome && !methods_.has(request.service, request.method)) {
    log::linef("[App] bridge: unknown method {}", quote(request.service + "." + request.method));
  }
  return outcome;
}

void Bridge::receive(std::string_view raw, const Reply& reply) {
  // The reason may carry the page's service and method names, hence the quotes.
  auto refuse = [&](const Json& id, const std::string& why) {
    log::linef("[App] bridge: refused message: {}", quote(why));
    reply(dumpJson(replyMessage(id, fail(ErrorCode::invalidInput, why))));
  };
  if (raw.size() > kMaxBridgeMessage) return refuse(nullptr, "bridge message too large");
  auto parsed = parseJsonLimited(raw);
  if (!parsed) return refuse(nullptr, "bridge message is " + parsed.error().message);
  Json& message = *parsed;
  if (!message.is_object()) return refuse(nullptr, "bridge message must be an object");
  // A true value gets no reply, even with an id beside it; {"ready": false} goes on to the id
  // check.
  if (auto ready = message.find("ready"); ready != message.end() && *ready == true) {
    onRuntimeReady_();
    return;
  }
  auto idField = message.find("id");
  if (idField == message.end() || (!idField->is_number_integer() && !idField->is_string())) {
    return refuse(nullptr, "bridge call without an id");
  }
  // Taken out before the message is given away, so a refusal by parseCallRequest can still carry
  // it.
  Json id = std::move(*idField);
  auto request = parseCallRequest(std::move(message));
  if (!request) return refuse(id, request.error().message);
  // The worker may run after receive has returned, so it owns the request and its own copies of id
  // and reply. The bridge is held by pointer and must outlive it.
  bool accepted = workers_.run([this, id, request = std::move(*request), reply] {
    reply(dumpJson(replyMessage(id, invoke(request))));
  });
  if (!accepted) reply(dumpJson(replyMessage(id, fail(ErrorCode::unavailable, kShuttingDown))));
}

}  // namespace kx
