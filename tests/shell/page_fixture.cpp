/*
 * Serves a small page from memory, shows it in a real window and lets tests run scripts in it.
 * SetUp starts the server first, since the window needs its origin, and both share one secret.
 * Messages sent to the page pile up in window.__received, which received and receivedEvent read
 * back through eval. All waiting is done by running the GTK main loop on the test's own thread.
 */
#include "page_fixture.h"

#include <gtk/gtk.h>

namespace kx::test {

std::optional<assets::Asset> ShellPage::testPage(std::string_view path) {
  static constexpr std::string_view html = R"(<!doctype html><html><head><script src="/test.js"></script></head>
<body style="margin:0"><div id="zone" class="zone big" data-file-drop-target data-native-drop-id="audio"
style="position:absolute;left:100px;top:100px;width:300px;height:200px;background:#335"><span id="inner">drop</span></div>
<a id="download" href="/report.txt" download="report.txt">save</a>
</body></html>)";
  // The title is set last, so once SetUp reads "loaded" the receive hook and the helper functions
  // are in place.
  static constexpr std::string_view script = R"(
window.__received = [];
window.__kadrilux = { receive(m) { window.__received.push(m); } };
const post = (m) => window.webkit.messageHandlers.kadrilux.postMessage(JSON.stringify(m));
window.__call = (id, method, args) => post({id, service: 'TestService', method, args});
window.__ready = () => post({ready: true});
window.__raw = (text) => window.webkit.messageHandlers.kadrilux.postMessage(text);
document.title = 'loaded';
)";
  if (path == "/") return assets::Asset{html, "text/html; charset=utf-8"};
  if (path == "/test.js") return assets::Asset{script, "text/javascript"};
  if (path == "/report.txt") return assets::Asset{kDownloadBody, "text/plain"};
  return std::nullopt;
}

void ShellPage::SetUp() {
  methods.bind("TestService", "Echo", &echo, &EchoService::Echo);
  server = std::make_unique<PageServer>(PageServerOptions{.secret = secret, .pageFiles = testPage});
  ASSERT_TRUE(server->start());
  window = std::make_unique<shell::PageWindow>(shell::WindowSetup{
      .origin = server->origin(),
      .sessionSecret = secret,
      .bridge = &bridge,
      .onFilesDropped = [this](const Json& e) { onDropped(e); },
      .opener = nullptr,
  });
  events.attachSink(window->eventSink());
  window->show([] {});
  ASSERT_TRUE(spinUntil([&] { return eval("document.title") == "loaded"; })) << "test page did not load";
}

void ShellPage::TearDown() {
  // The sink came from the window, so it is detached before the window goes; workers then get up
  // to five seconds to finish while the window still exists.
  events.attachSink(nullptr);
  workers.waitIdle(std::chrono::seconds(5));
  window.reset();
  if (server) server->stop();
  spinUntil([] { return false; }, std::chrono::milliseconds(50));
}

std::optional<std::string> ShellPage::eval(const std::string& script) {
  bool done = false;
  std::optional<std::string> result;
  window->evaluate(script, [&](std::optional<std::string> value) {
    result = std::move(value);
    done = true;
  });
  // The callback is delivered by the main loop, so blocking here without running it would never
  // see done. After ten seconds without an answer the result is nullopt.
  spinUntil([&] { return done; }, std::chrono::seconds(10));
  return result;
}

Json ShellPage::received() {
  auto text = eval("JSON.stringify(window.__received || [])");
  // No answer from the page counts as no messages, which lets callers poll this repeatedly.
  return text ? Json::parse(*text) : Json::array();
}

bool ShellPage::receivedEvent(const std::string& name) {
  for (const auto& m : received()) {
    if (m.value("event", "") == name) return true;
  }
  return false;
}

}  // namespace kx::test
