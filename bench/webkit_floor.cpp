// The floor under the app's start and idle memory: what WebKitGTK itself costs on this
// machine. A bare GTK window with one web view (an ephemeral context, as the app's) loads
// a small HTML string whose script posts one message; on that message the program prints
// "floor runtime ready" to standard error and then idles until it is stopped, so that
// bench/startup_floor.sh can time it and weigh it exactly as it does the app.
//
// Given an address instead (kadrilux_webkit_floor URL), the same view loads that page and
// posts its message one frame after React has taken over the page's root: the app's own
// page without the app, which tells the page's cost from the program's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>floor</title></head>"
    "<body style='background:#0f1523;color:#e4e8f1;font:14px sans-serif'><p>floor</p>"
    "<script>window.webkit.messageHandlers.floor.postMessage('ready')</script></body></html>";

// Injected before the page's own scripts; React marks the root element it renders into.
constexpr const char* kHydrated =
    "(function check() {"
    "  const root = document.getElementById('root');"
    "  if (root && Object.keys(root).some((key) => key.startsWith('__reactContainer'))) {"
    "    requestAnimationFrame(() => window.webkit.messageHandlers.floor.postMessage('ready'));"
    "  } else {"
    "    setTimeout(check, 2);"
    "  }"
    "})();";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     std::fputs("floor runtime ready\n", stderr);
                     std::fflush(stderr);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  const char* url = argc > 1 ? argv[1] : nullptr;
  if (url) {
    WebKitUserScript* hook = webkit_user_script_new(kHydrated, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, hook);
    webkit_user_script_unref(hook);
  }
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  if (url) webkit_web_view_load_uri(view, url);
  else webkit_web_view_load_html(view, kPage, "http://127.0.0.1/");
  gtk_main();
  return 0;
}
