#pragma once
// Events for browser clients: each GET /_bridge/events client gets its own queue, fed by
// this sink and drained by the server-sent event stream of its request.

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/events.h"

namespace httplib {
class Server;
}

namespace kx::devhost {

class EventStream final : public EventSink, public std::enable_shared_from_this<EventStream> {
 public:
  void deliver(std::string_view name, const OrderedJson& payload) override;
  // Registers GET /_bridge/events.
  void serve(httplib::Server& server);
  // Ends every open stream (shutdown).
  void close();
  [[nodiscard]] size_t clientCount() const;

 private:
  struct Client {
    std::deque<std::string> queue;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Client>> clients_;
  bool closed_ = false;
};

}  // namespace kx::devhost
