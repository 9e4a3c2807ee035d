/*
 * Fans each event out to the connected browsers as server-sent events. deliver() formats one frame
 * and appends it to the queue of each client; the provider that serve() installs waits on the
 * shared condition variable, drains its own client's queue and writes the result. One mutex guards
 * the client list, the queues and the closed flag. serve() calls shared_from_this(), so a
 * shared_ptr must already own the object.
 */
#include "event_stream.h"

#include <httplib.h>

#include <chrono>

namespace kx::devhost {

void EventStream::deliver(std::string_view name, const OrderedJson& payload) {
  OrderedJson message = OrderedJson::object();
  message["event"] = name;
  message["payload"] = payload;
  std::string frame = "data: " + dumpJson(message) + "\n\n";
  std::lock_guard lock(mutex_);
  for (auto& client : clients_) client->queue.push_back(frame);
  changed_.notify_all();
}

size_t EventStream::clientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

void EventStream::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void EventStream::serve(httplib::Server& server) {
  server.Get("/_bridge/events", [self = shared_from_this()](const httplib::Request&, httplib::Response& response) {
    auto client = std::make_shared<Client>();
    {
      std::lock_guard lock(self->mutex_);
      // Joins before the response starts; events delivered earlier are not replayed.
      self->clients_.push_back(client);
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [self, client](size_t, httplib::DataSink& sink) {
          std::unique_lock lock(self->mutex_);
          // A comment line every few seconds finds clients that went away.
          self->changed_.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return self->closed_ || !client->queue.empty(); });
          // Returning false ends the stream; frames still queued are dropped.
          if (self->closed_) return false;
          std::string frames = client->queue.empty() ? std::string(": keep-alive\n\n") : std::string();
          while (!client->queue.empty()) {
            frames += client->queue.front();
            client->queue.pop_front();
          }
          // Writing happens unlocked, so a slow client does not hold up deliver() or the other
          // streams.
          lock.unlock();
          return sink.write(frames.data(), frames.size());
        },
        [self, client](bool) {
          std::lock_guard lock(self->mutex_);
          self->clients_.remove(client);
        });
  });
}

}  // namespace kx::devhost
