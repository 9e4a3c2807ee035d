/*
 * Turns a page's request to drag into a window move by pairing two event streams. Button signals
 * on the view record the latest press and whether it is still held, and a script message uses that
 * record to start the move. The press has to be recorded before the message arrives; a message
 * with no held primary press is ignored.
 */
#include "shell/window_drag.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kx::shell {

WindowDrag::WindowDrag(GtkWidget* window, GtkWidget* view, WebKitUserContentManager* content)
    : window_(window), view_(view), content_(content) {
  // Seen before WebKit handles them (the handlers return FALSE), so the page still gets
  // every click.
  pressHandler_ = g_signal_connect(view_, "button-press-event",
                                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                                     // GTK reports a double click with an extra GDK_2BUTTON_PRESS
                                     // event after the ordinary presses; skipping it keeps the
                                     // record to real presses.
                                     if (event->type == GDK_BUTTON_PRESS) {
                                       static_cast<WindowDrag*>(self)->pressed(static_cast<int>(event->button),
                                                                               static_cast<int>(event->x_root),
                                                                               static_cast<int>(event->y_root), event->time);
                                     }
                                     return FALSE;
                                   }),
                                   this);
  releaseHandler_ = g_signal_connect(view_, "button-release-event",
                                     G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) -> gboolean {
                                       static_cast<WindowDrag*>(self)->released();
                                       return FALSE;
                                     }),
                                     this);
  messageHandler_ = g_signal_connect(content_, "script-message-received::kadrilux-window",
                                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
                                       static_cast<WindowDrag*>(self)->requested();
                                     }),
                                     this);
  // Registered after the signal is connected, so no message can come in with nobody listening. The
  // signal's detail above has to spell the same name as kHandler.
  webkit_user_content_manager_register_script_message_handler(content_, kHandler);
}

// The handlers hold a bare `this`, so they must go before the object does; the view and the
// content manager must still exist here.
WindowDrag::~WindowDrag() {
  g_signal_handler_disconnect(view_, pressHandler_);
  g_signal_handler_disconnect(view_, releaseHandler_);
  g_signal_handler_disconnect(content_, messageHandler_);
}

void WindowDrag::pressed(int button, int rootX, int rootY, unsigned time) {
  // Any other button clears the flag, so a secondary press during a primary one cancels a pending
  // drag.
  held_ = button == GDK_BUTTON_PRIMARY;
  rootX_ = rootX;
  rootY_ = rootY;
  time_ = time;
}

void WindowDrag::released() { held_ = false; }

void WindowDrag::requested() {
  if (!held_) return;
  // Cleared first because the window manager may take the release for itself, and so that one
  // press starts at most one move.
  held_ = false;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, rootX_, rootY_, time_);
}

}  // namespace kx::shell
