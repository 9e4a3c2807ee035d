// Round trip of a trivial call through the real bridge in the real web view: the page
// posts a call to the script message handler and awaits the reply, timed in the page with
// performance.now() over batches of 50 calls. Prints the median and the 90th percentile
// of the batch means.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/bridge.h"
#include "host/page_server.h"
#include "shell/page_window.h"

#include <webkit2/webkit2.h>

namespace {

// Serves a tiny page from string constants, opens it in a window joined to a bridge with one bound
// method, and turns the GLib main loop by hand until the page says it has finished. The page does
// the timing itself, leaves its figures in a window variable and then changes its title. That
// title is the signal to fetch the variable, which is parsed and sorted here to pick the two
// figures printed.
struct PingService {
  kx::Result<int> Ping(int n) { return n + 1; }
};

constexpr std::string_view kPage = R"(<!doctype html><script src="/bench.js"></script>)";
// Replies are matched to calls by id through the pending map, and each call is awaited before the
// next is posted, so a sample holds no overlapping calls. The title is set last: once the host
// sees it, the array is already stored.
constexpr std::string_view kScript = R"(
const pending = new Map();
window.__kadrilux = { receive(m) { const r = pending.get(m.id); if (r) { pending.delete(m.id); r(m); } } };
let next = 1;
const call = (n) => new Promise((resolve) => {
  const id = next++;
  pending.set(id, resolve);
  window.webkit.messageHandlers.kadrilux.postMessage(JSON.stringify({id, service: 'Bench', method: 'Ping', args: [n]}));
});
(async () => {
  for (let i = 0; i < 50; i++) await call(i);  // warm-up
  const times = [];
  // The page's clock is coarsened to 1 ms, so each sample is the mean of a batch of 50.
  for (let b = 0; b < 40; b++) { const t = performance.now(); for (let i = 0; i < 50; i++) await call(i); times.push((performance.now() - t) / 50); }
  window.__times = JSON.stringify(times);
  document.title = 'done';
})();
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bridge bench needs a display\n");
    return 1;
  }
  PingService ping;
  MethodTable methods;
  methods.bind("Bench", "Ping", &ping, &PingService::Ping);
  WorkerGroup workers;
  Bridge bridge(methods, workers, [] {});
  std::string secret = randomSecret();
  PageServer server(PageServerOptions{.secret = secret, .pageFiles = [](std::string_view path) -> std::optional<assets::Asset> {
    if (path == "/") return assets::Asset{kPage, "text/html"};
    if (path == "/bench.js") return assets::Asset{kScript, "text/javascript"};
    return std::nullopt;
  }});
  if (!server.start()) return 1;
  shell::PageWindow window(shell::WindowSetup{.origin = server.origin(), .sessionSecret = secret, .bridge = &bridge, .onFilesDropped = {}, .opener = nullptr});
  window.show([] {});
  std::string title;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Here title holds the fetched JSON, not the page's title, and filling it ends both loops. The
  // evaluation answers through a callback, so the inner loop must keep turning the main context
  // for it to arrive.
  while (title.empty() && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    if (const char* t = webkit_web_view_get_title(window.view()); t && std::string_view(t) == "done") {
      window.evaluate("window.__times", [&](std::optional<std::string> times) { title = times.value_or("[]"); });
      while (title.empty()) g_main_context_iteration(nullptr, TRUE);
    }
  }
  if (title.empty()) {
    std::fprintf(stderr, "bridge bench: the page did not finish\n");
    return 1;
  }
  auto times = Json::parse(title).get<std::vector<double>>();
  std::sort(times.begin(), times.end());
  // With the script's 40 batches the sorted indexes are 40 / 2 = 20 and 40 * 9 / 10 = 36, so the
  // median is the upper of the two middle values.
  std::printf("bridge round trip, %zu batches of 50 calls: median %.3f ms, p90 %.3f ms\n", times.size(), times[times.size() / 2],
              times[times.size() * 9 / 10]);
  server.stop();
  return 0;
}
