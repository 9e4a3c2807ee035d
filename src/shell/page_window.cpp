/*
 * Builds the main window around a WebKit view and carries messages between the page and the host.
 * Page messages arrive through a script message handler and go to the bridge; replies and events
 * travel back as scripts evaluated on the main thread. Showing the window first stores the session
 * cookie and loads the page only when that has finished. Work that may finish after the window is
 * gone holds a weak reference to alive_ and checks it before touching the window.
 */
#include "shell/page_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>

#include "core/log.h"
#include "core/text.h"
#include "host/assets.h"
#include "host/page_server.h"
#include "shell/downloads.h"
#include "shell/drop_target.h"
#include "shell/main_thread.h"
#include "shell/window_drag.h"

namespace kx::shell {
namespace {

// Wraps each event as an object with "event" and "payload" and passes on its JSON text; how that
// reaches the page is up to `post`.
class ScriptEventSink final : public EventSink {
 public:
  explicit ScriptEventSink(std::function<void(std::string)> post) : post_(std::move(post)) {}
  void deliver(std::string_view name, const OrderedJson& payload) override {
    OrderedJson message = OrderedJson::object();
    message["event"] = name;
    message["payload"] = payload;
    post_(dumpJson(message));
  }

 private:
  std::function<void(std::string)> post_;
};

// Returns a reference the caller must release, or null when the asset is absent or cannot be
// decoded.
GdkPixbuf* loadIcon() {
  auto bytes = assets::embedded("/kadrilux/dist/favicon.png");
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf, so it needs a reference of its own to survive the loader's release
  // below.
  if (icon) g_object_ref(icon);
  g_object_unref(loader);
  return icon;
}

bool isWebAddress(const char* uri) {
  return g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://");
}

}  // namespace

// Sizes are raised to the window's minimum: 1200 by 500 becomes 1200 by 600. The default size
// serves a window not yet shown, the resize one already on screen.
void PageWindow::resize(int width, int height) {
  gtk_window_set_default_size(GTK_WINDOW(window_), std::max(width, 800), std::max(height, 600));
  gtk_window_resize(GTK_WINDOW(window_), std::max(width, 800), std::max(height, 600));
}

std::pair<int, int> PageWindow::size() const {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {width, height};
}

PageWindow::PageWindow(WindowSetup setup) : setup_(std::move(setup)), alive_(std::make_shared<bool>(true)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_title(GTK_WINDOW(window_), "Kadrilux");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1100, 750);
  GdkGeometry minimum{};
  minimum.min_width = 800;
  minimum.min_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = loadIcon()) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }

  // An ephemeral context: nothing the page stores outlives the run, and our cookie is
  // the only one it has.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The part after "::" is the handler name registered below; connecting first means that no
  // message can arrive unheard.
  g_signal_connect(content, "script-message-received::kadrilux",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     // Only strings are accepted, because the bridge takes text; anything else is
                     // logged and dropped before it is converted.
                     if (!jsc_value_is_string(value)) {
                       log::line("[App] bridge: refused message: bridge message must be a string");
                       return;
                     }
                     char* text = jsc_value_to_string(value);
                     static_cast<PageWindow*>(self)->receive(text);
                     g_free(text);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(content, "kadrilux");
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, nullptr));
  windowDrag_ = std::make_unique<WindowDrag>(window_, GTK_WIDGET(view_), content);
  downloads_ = std::make_unique<PageDownloads>(context, window_);
  // The view holds its own references to both from here on. PageDownloads keeps a plain pointer to
  // the context, which therefore relies on the view staying alive.
  g_object_unref(context);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Lets the page start playback from script, without a click first.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // The inspector and console output are switched on by the mere presence of their variables,
  // whatever the value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("KADRILUX_WEB_INSPECTOR") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("KADRILUX_WEB_CONSOLE") != nullptr);
  GdkRGBA background{30 / 255.0, 30 / 255.0, 30 / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);

  // The page never navigates away: http(s) links and new windows go to the desktop browser.
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) -> gboolean {
                     // Responses keep WebKit's default handling. This must come before the cast
                     // below, which holds only for navigation and new-window decisions.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     auto* window = static_cast<PageWindow*>(self);
                     std::string origin = window->setup_.origin + "/";
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_str_has_prefix(uri, origin.c_str())) {
                       return FALSE;
                     }
                     // A new window for the page's own origin gets past the check above but is not
                     // sent to the browser either; it is just ignored.
                     if (isWebAddress(uri) && !g_str_has_prefix(uri, origin.c_str()) && window->setup_.opener) {
                       if (auto opened = window->setup_.opener->open(uri); !opened) {
                         log::linef("[App] cannot open {}: {}", quote(uri), opened.error().message);
                       }
                     }
                     // Ignoring the decision and returning TRUE keeps the current page in place,
                     // whether or not the opener succeeded.
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);

  // DropTarget knows nothing of WebKit's script calls; it gets evaluate as a function and works on
  // the view as a plain widget.
  drops_ = std::make_unique<DropTarget>(GTK_WIDGET(view_), [this](const std::string& script,
                                                                  std::function<void(std::optional<std::string>)> done) {
    evaluate(script, std::move(done));
  }, setup_.onFilesDropped);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* window = static_cast<PageWindow*>(self);
                     if (window->onClosed_) window->onClosed_();
                     // Returning TRUE stops GTK from destroying the window on its own, which would
                     // leave window_ and view_ dangling until the destructor.
                     return TRUE;  // the run's end destroys the window
                   }),
                   this);
}

PageWindow::~PageWindow() {
  *alive_ = false;
  // These helpers are released before the window because their cleanup needs live objects:
  // DropTarget disconnects from the view and PageDownloads from the context the view keeps.
  // Clearing alive_ first turns replies and events still queued into no-ops.
  drops_.reset();
  windowDrag_.reset();
  downloads_.reset();
  // Destroying the window also destroys the view inside it.
  if (window_) gtk_widget_destroy(window_);
}

void PageWindow::show(std::function<void()> onClosed) {
  onClosed_ = std::move(onClosed);
  gtk_widget_show_all(window_);
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(webkit_web_view_get_context(view_));
  // A maximum age of -1 makes it a session cookie with no expiry date. It is limited to the
  // loopback host, and the settings below hide it from scripts and from cross-site requests.
  SoupCookie* cookie = soup_cookie_new(kSessionCookie, setup_.sessionSecret.c_str(), "127.0.0.1", "/", -1);
  soup_cookie_set_http_only(cookie, TRUE);
  soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_STRICT);
  // The window pointer may be used only after `alive` has been checked, as the cookie call can
  // finish after the window is destroyed.
  struct Pending {
    PageWindow* window;
    std::weak_ptr<bool> alive;
  };
  webkit_cookie_manager_add_cookie(
      cookies, cookie, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        // A failure is logged and the load below still goes ahead.
        if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
          log::linef("[App] cannot set the page session cookie: {}", error->message);
          g_error_free(error);
        }
        auto alive = pending->alive.lock();
        // Covers both cases: the flag is already freed, or still held somewhere but set to false
        // by the destructor.
        if (!alive || !*alive) return;
        std::string start = pending->window->setup_.origin + "/";
        webkit_web_view_load_uri(pending->window->view_, start.c_str());
      },
      new Pending{this, alive_});
  soup_cookie_free(cookie);
}

// The reply callback may be called from another thread, so it only queues a task. The check for a
// live window sits inside that task, because the window can close between the reply and its
// delivery.
void PageWindow::receive(std::string_view raw) {
  setup_.bridge->receive(raw, [this, alive = std::weak_ptr<bool>(alive_)](std::string reply) {
    onMainThread([this, alive, reply = std::move(reply)] {
      if (auto a = alive.lock(); a && *a) deliver(reply);
    });
  });
}

// The message is pasted into the script unquoted, as a JavaScript expression, so it must be
// complete JSON text. If the page has not yet set up window.__kadrilux, the guard makes the script
// do nothing and the message is dropped.
void PageWindow::deliver(const std::string& message) {
  evaluate("window.__kadrilux && window.__kadrilux.receive(" + message + ");");
}

// The sink may be kept longer than the window and used from any thread: like a bridge reply, each
// event is queued and then checked against alive_ before delivery.
std::shared_ptr<EventSink> PageWindow::eventSink() {
  return std::make_shared<ScriptEventSink>([this, alive = std::weak_ptr<bool>(alive_)](std::string message) {
    onMainThread([this, alive, message = std::move(message)] {
      if (auto a = alive.lock(); a && *a) deliver(message);
    });
  });
}

// Runs a script without waiting. `done` receives the text only when the script's result is a
// string; an error or any other type, null included, gives no value, so scripts with structured
// answers return them as JSON text.
void PageWindow::evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  struct Pending {
    std::function<void(std::optional<std::string>)> done;
  };
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back ownership of the heap object passed as user data, so it is freed on every
        // path out.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::optional<std::string> text;
        if (error) {
          g_error_free(error);
        } else if (value && jsc_value_is_string(value)) {
          char* s = jsc_value_to_string(value);
          text = s;
          g_free(s);
        }
        // The finish call hands over a reference, released here once the text has been copied.
        if (value) g_object_unref(value);
        // Scripts run only for their effect, such as the hover ones, pass an empty function.
        if (pending->done) pending->done(std::move(text));
      },
      new Pending{std::move(done)});
}

}  // namespace kx::shell
