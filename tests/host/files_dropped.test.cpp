/*
 * Checks how the JSON data of a file drop becomes one "files-dropped" event for the page. Each
 * test passes handleFilesDropped the parsed data, a callback that remembers a path and may fail, a
 * callback that allows it, and a FrontendEvents whose sink captures the result. A path reaches the
 * allow callback and the event only after it has been remembered; a refused one is logged to
 * stderr and the others go on in drop order.
 */
#include <gtest/gtest.h>

#include "host/files_dropped.h"
#include "support/temp_dir.h"

namespace kx {
namespace {

// Keeps copies of the name and payload, so they can be read after the handler has returned. Only
// the latest event is held: a second delivery would overwrite the first.
struct Captured : EventSink {
  std::string name;
  OrderedJson payload;
  void deliver(std::string_view n, const OrderedJson& p) override {
    name = n;
    payload = p;
  }
};

// Both eventData and payload are JSON text, parsed in the loop; the label only identifies the row
// when a check fails.
struct DropCase {
  const char* label;
  const char* eventData;
  const char* payload;
};

TEST(FilesDropped, PayloadTable) {
  // The rows with details show the normalising: x 10.6 becomes 11, so it is rounded and not cut
  // off, and an empty attributes object disappears, while an empty id or classList is kept.
  // Without details the key is still present, as null.
  const DropCase cases[] = {
      {"no droppedFiles key", R"({})", R"({"files":[],"details":null})"},
      {"droppedFiles of another type", R"({"droppedFiles":"a.png"})", R"({"files":[],"details":null})"},
      {"paths in drop order, no details", R"({"droppedFiles":["/b.wav","/a.png"]})",
       R"({"files":["/b.wav","/a.png"],"details":null})"},
      {"details normalised, empty attributes left out",
       R"({"droppedFiles":["/a.png"],"dropTargetDetails":{"x":10.6,"y":4,"id":"img","classList":["zone"],"attributes":{}}})",
       R"({"files":["/a.png"],"details":{"x":11,"y":4,"id":"img","classList":["zone"]}})"},
      {"attributes kept",
       R"({"droppedFiles":[],"dropTargetDetails":{"x":1,"y":2,"id":"","classList":[],"attributes":{"data-native-drop-id":"audio"}}})",
       R"({"files":[],"details":{"x":1,"y":2,"id":"","classList":[],"attributes":{"data-native-drop-id":"audio"}}})"},
  };
  for (const auto& c : cases) {
    FrontendEvents events;
    auto sink = std::make_shared<Captured>();
    events.attachSink(sink);  // the gate stays closed: drops pass anyway
    std::vector<std::string> allowed;
    handleFilesDropped(
        Json::parse(c.eventData), [](const std::string&) -> Result<void> { return {}; },
        [&](const std::string& p) { allowed.push_back(p); }, events);
    EXPECT_EQ(sink->name, "files-dropped") << c.label;
    // Comparing dumped text of ordered JSON makes the order of the keys part of the check, not
    // just their values.
    EXPECT_EQ(dumpJson(sink->payload), dumpJson(OrderedJson::parse(c.payload))) << c.label;
    // The allowed paths must be the very ones the page is told about, in the same order; a drop
    // without files gives an empty array on both sides.
    EXPECT_EQ(OrderedJson(allowed), sink->payload["files"]) << c.label;
  }
}

TEST(FilesDropped, PathThatCannotBeRememberedIsSkippedAndLogged) {
  FrontendEvents events;
  auto sink = std::make_shared<Captured>();
  events.attachSink(sink);
  // The capture has to begin before the handler runs, because the log line is written during the
  // call.
  test::CapturedStderr err;
  // The allow callback is null here, and the remembered paths must still reach the event.
  handleFilesDropped(
      Json::parse(R"({"droppedFiles":["/ok.png","/no \"way\".png","/ok2.png"]})"),
      [](const std::string& p) -> Result<void> {
        // Of the three paths only the middle one contains "no", so the failure falls between two
        // successes and shows that the loop carries on after it.
        if (p.find("no") != std::string::npos) return fail("denied");
        return {};
      },
      nullptr, events);
  EXPECT_EQ(sink->payload["files"], OrderedJson::parse(R"(["/ok.png","/ok2.png"])"));
  EXPECT_NE(err.finish().find(R"(Failed to remember dropped file "/no \"way\".png": denied)"), std::string::npos);
}

// The allow-list would take "/tmp/x/x.png\0/../../.." for "/" once cleaned, and the system for
// the picture: such a path is neither remembered nor allowed.
TEST(FilesDropped, PathWithNulIsSkippedAndLogged) {
  FrontendEvents events;
  auto sink = std::make_shared<Captured>();
  events.attachSink(sink);
  std::vector<std::string> remembered, allowed;
  test::CapturedStderr err;
  handleFilesDropped(
      Json::parse(R"({"droppedFiles":["/tmp/x/x.png\u0000/../../..","/ok.png"]})"),
      [&](const std::string& p) -> Result<void> {
        remembered.push_back(p);
        return {};
      },
      [&](const std::string& p) { allowed.push_back(p); }, events);
  // The callback itself would accept any path, so its absence from this list shows that the NUL
  // check comes before the callback is called.
  EXPECT_EQ(remembered, std::vector<std::string>{"/ok.png"});
  EXPECT_EQ(allowed, std::vector<std::string>{"/ok.png"});
  EXPECT_EQ(sink->payload["files"], OrderedJson::parse(R"(["/ok.png"])"));
  EXPECT_NE(err.finish().find(R"(Failed to remember dropped file "/tmp/x/x.png\x00/../../..": path contains a NUL character)"),
            std::string::npos);
}

}  // namespace
}  // namespace kx
