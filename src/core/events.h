#pragma once
// The one channel from services to the page. Events pass a gate that opens once, when
// the page's runtime reports ready; until then they are dropped, not queued, so a
// service that must be heard re-sends its state after the gate opens. Events are sent by
// their declaration (core/page_events.h), never by a name written at the call site.

#include <atomic>
#include <concepts>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/json.h"
#include "core/page_events.h"

namespace kx {

// Implemented by each host: delivers one named event with one payload to the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void deliver(std::string_view name, const OrderedJson& payload) = 0;
};

class FrontendEvents {
 public:
  // The host attaches its sink once the application exists; before that events drop.
  void attachSink(std::shared_ptr<EventSink> sink);
  void openGate() { gateOpen_.store(true); }
  [[nodiscard]] bool gateOpen() const { return gateOpen_.load(); }

  // An object payload sent while a named job is held on the calling thread gets "job"
  // (JobCancels::currentJob), so each panel follows only its own call.
  template <typename E>
  void EmitToFrontend(const typename E::Payload& payload) {
    if (gateOpen()) deliver(E::name, OrderedJson(payload));
  }
  // Only "files-dropped" bypasses the gate: a drop is the user's own act, never stale.
  template <typename E>
    requires std::same_as<E, events::FilesWereDropped>
  void emitUngated(const typename E::Payload& payload) {
    deliver(E::name, OrderedJson(payload));
  }

 private:
  std::shared_ptr<EventSink> sink() const;
  void deliver(std::string_view name, const OrderedJson& payload);

  std::atomic<bool> gateOpen_{false};
  mutable std::mutex sinkMutex_;
  std::shared_ptr<EventSink> sink_;
};

}  // namespace kx
