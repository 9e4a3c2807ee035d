// First contentful paint of the real page in the real web view, with every service of
// the app behind it, as the app starts it. The page paints its whole shell in one render,
// so its first contentful paint is its first meaningful one. Prints one line of JSON:
// "paint" is the page's own paint time after its navigation started; "request" is the time
// from asking the web view to load until that paint (it includes starting WebKit's
// processes). Run once per process: bench/first_paint.sh takes the median of several.

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/wiring.h"
#include "core/bridge.h"
#include "core/json.h"
#include "core/workers.h"
#include "host/page_server.h"
#include "shell/page_window.h"

namespace {

constexpr const char* kPaintProbe = R"((() => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  return paint ? JSON.stringify({ paint: paint.startTime, origin: performance.timeOrigin }) : '';
})())";

double epochMillis() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  // A fresh home, so the bench never reads or writes the user's settings and logs.
  char home[] = "/tmp/kadrilux-paint-XXXXXX";
  if (!mkdtemp(home)) return 1;
  g_setenv("HOME", home, TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "first paint bench needs a display\n");
    return 1;
  }
  auto app = App::build(HostPlatform{});
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return 1;
  }
  std::string secret = randomSecret();
  PageServer server(PageServerOptions{.secret = secret});
  server.setMediaRoute(&(*app)->mediaRoute());
  if (!server.start()) return 1;
  WorkerGroup workers;
  bool ready = false;
  Bridge bridge((*app)->methods(), workers, [&] {
    (*app)->onRuntimeReady();
    ready = true;
  });
  shell::PageWindow window(shell::WindowSetup{.origin = server.origin(), .sessionSecret = secret, .bridge = &bridge});
  (*app)->events().attachSink(window.eventSink());
  if (!(*app)->startServices()) return 1;

  double requested = epochMillis();
  window.show([] {});
  // Asked only after the page reported ready, and then every 20 ms, so the probe does not
  // compete with the page's own start.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool asking = false;
  while (answer.empty() && std::chrono::steady_clock::now() < deadline) {
    if (ready && !asking) {
      asking = true;
      window.evaluate(kPaintProbe, [&](std::optional<std::string> text) {
        answer = text.value_or("");
        asking = false;
      });
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  (*app)->events().attachSink(nullptr);
  (*app)->stopServices();
  workers.waitIdle(std::chrono::seconds(5));
  server.stop();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  if (answer.empty()) {
    std::fprintf(stderr, "first paint bench: the page never painted\n");
    return 1;
  }
  auto paint = Json::parse(answer);
  double paintMs = paint["paint"].get<double>();
  double fromRequest = paint["origin"].get<double>() + paintMs - requested;
  std::printf("{\"paint\": %.1f, \"request\": %.1f}\n", paintMs, fromRequest);
  return 0;
}
