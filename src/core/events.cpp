#include "core/events.h"

#include "core/key_redaction.h"

namespace kx {

void FrontendEvents::attachSink(std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(sinkMutex_);
  sink_ = std::move(sink);
}

std::shared_ptr<EventSink> FrontendEvents::sink() const {
  std::lock_guard lock(sinkMutex_);
  return sink_;
}

void FrontendEvents::deliver(std::string_view name, const OrderedJson& payload) {
  // Every event passes here: the last chance to keep a key a provider echoed off the page.
  if (auto s = sink()) s->deliver(name, keys::redactJson(payload));
}

}  // namespace kx
