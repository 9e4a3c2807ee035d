/*
 * Sends typed events through FrontendEvents into a sink that notes their names, and checks which
 * arrive. An event needs an attached sink, and EmitToFrontend also needs the gate open; what comes
 * too early is dropped, not queued.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/events.h"

namespace kx {
namespace {

// Deliveries may come from several threads at once, so the mutex guards the list.
struct RecordingSink : EventSink {
  std::mutex mutex;
  std::vector<std::string> names;
  void deliver(std::string_view name, const OrderedJson&) override {
    std::lock_guard lock(mutex);
    names.emplace_back(name);
  }
};

TEST(FrontendEvents, GateDropsEverythingBeforeReadyAndPassesAfter) {
  FrontendEvents events;
  auto sink = std::make_shared<RecordingSink>();
  events.EmitToFrontend<events::FFmpegStatusChanged>({});  // no application yet
  events.attachSink(sink);
  events.EmitToFrontend<events::VideoProgressed>({});  // gate closed
  events.emitUngated<events::FilesWereDropped>({});
  events.openGate();
  events.EmitToFrontend<events::FFmpegStatusChanged>({});
  // ffmpeg:status appears once: the one sent before the sink was attached is not replayed.
  EXPECT_EQ(sink->names, (std::vector<std::string>{"files-dropped", "ffmpeg:status"}));
}

TEST(FrontendEvents, ConcurrentEmittersAreAllDelivered) {
  FrontendEvents events;
  auto sink = std::make_shared<RecordingSink>();
  events.attachSink(sink);
  events.openGate();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) events.EmitToFrontend<events::VideoProgressed>({.percent = i});
    });
  }
  for (auto& t : threads) t.join();
  // Four threads sent 250 each; they are joined, so the list can be read without the lock.
  EXPECT_EQ(sink->names.size(), 1000u);
}

}  // namespace
}  // namespace kx
