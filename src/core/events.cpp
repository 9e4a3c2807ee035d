#include "core/events.h"

#include "core/cancel.h"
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
  auto s = sink();
  if (!s) return;
  // Every event passes here: the last chance to keep a key a provider echoed off the page.
  OrderedJson delivered = keys::redactJson(payload);
  // An event sent while a named job is held on this thread is that job's news.
  if (const std::string& job = JobCancels::currentJob(); !job.empty() && delivered.is_object()) {
    delivered["job"] = job;
  }
  s->deliver(name, delivered);
}

}  // namespace kx
