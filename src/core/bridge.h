#pragma once
// Transport-neutral half of the bridge: decodes the page's messages, runs calls on worker
// threads against the method table, and encodes the replies. The app's WebKit transport
// and the devhost's HTTP transport both sit on it.

#include <functional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/method_table.h"
#include "core/result.h"
#include "core/workers.h"

namespace kx {

// The answer to a call that arrives once shutdown has begun.
inline constexpr const char* kShuttingDown = "the app is shutting down";

// Larger messages are refused unread. The largest the page sends is a data address of a
// file of at most 64 MiB: 86 MiB of base64 and a little framing.
inline constexpr size_t kMaxBridgeMessage = size_t{96} * 1024 * 1024;

struct CallRequest {
  std::string service;
  std::string method;
  Json args = Json::array();
};

// Reads {"service", "method", "args"} (args optional, defaulting to no arguments). The
// arguments are moved out of the message, never copied.
Result<CallRequest> parseCallRequest(Json&& message);

class Bridge {
 public:
  using Reply = std::function<void(std::string)>;

  Bridge(const MethodTable& methods, WorkerGroup& workers, std::function<void()> onRuntimeReady)
      : methods_(methods), workers_(workers), onRuntimeReady_(std::move(onRuntimeReady)) {}

  // One raw message from the page: a call {"id", "service", "method", "args"} or
  // {"ready": true}. A call's reply {"id", "ok", "result"|"error"} is passed to `reply`
  // from a worker thread; a malformed message (nesting beyond kMaxJsonDepth included), or
  // any call once the worker group is closed, is answered at once on the calling thread.
  void receive(std::string_view raw, const Reply& reply);

  // A call decoded by the transport, run on the calling thread and counted in the worker
  // group, which refuses it once closed.
  [[nodiscard]] Result<OrderedJson> call(const CallRequest& request) const;

 private:
  Result<OrderedJson> invoke(const CallRequest& request) const;

  const MethodTable& methods_;
  WorkerGroup& workers_;
  std::function<void()> onRuntimeReady_;
};

// {"ok": true, "result": ...} or {"ok": false, "error": ...}, with "id" first when given.
OrderedJson replyMessage(const Json& id, const Result<OrderedJson>& outcome);

}  // namespace kx
