#pragma once
// The page's window: a GTK window holding one WebKit view of the page, which is served by
// the loopback page server and talks to the backend over a WebKit script message handler.
// The app opens one; tests and benches open their own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/bridge.h"
#include "core/events.h"
#include "core/json.h"
#include "core/platform.h"
#include "shell/gtk_types.h"

namespace kx::shell {

class DropTarget;

struct WindowSetup {
  std::string origin;         // "http://127.0.0.1:PORT"
  std::string sessionSecret;  // set as the cookie before the first load
  Bridge* bridge = nullptr;
  std::function<void(const Json&)> onFilesDropped;  // {"droppedFiles", "dropTargetDetails"}
  std::shared_ptr<Opener> opener;
};

class PageWindow {
 public:
  explicit PageWindow(WindowSetup setup);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  GtkWidget* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Sets the session cookie, then loads "/". `onClosed` runs when the user closes it.
  void show(std::function<void()> onClosed);

  // The window's size, the one it opens at when set before `show`; never under 800 × 600.
  void resize(int width, int height);
  std::pair<int, int> size() const;

  // Event delivery into the page, from any thread.
  std::shared_ptr<EventSink> eventSink();

  // Runs a script in the page; the result (a string, or null) is handed to `done`.
  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done = {});

 private:
  void deliver(const std::string& message);
  void receive(std::string_view raw);

  WindowSetup setup_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> onClosed_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<DropTarget> drops_;
  std::unique_ptr<class WindowDrag> windowDrag_;
  std::unique_ptr<class PageDownloads> downloads_;
};

}  // namespace kx::shell
