/*
 * Intercepts file drags on the web view and reports drops together with the page element under
 * them. While a drag moves, short scripts move the highlight class from element to element; on a
 * drop the handlers request the URI list, turn it into local paths and ask the page about the
 * target. That answer comes back asynchronously, and only then is onDropped_ called. The last
 * pointer position links these steps, because the arriving data is handled without using its own
 * coordinates.
 */
#include "shell/drop_target.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

namespace kx::shell {
namespace {

constexpr const char* kUriList = "text/uri-list";

// Atoms are interned, so comparing them as pointers is enough to match the type.
bool carriesFiles(GdkDragContext* context) {
  GdkAtom uriList = gdk_atom_intern_static_string(kUriList);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uriList) return true;
  }
  return false;
}

// The marked ancestor of the element under (x, y), in CSS pixels of the view.
constexpr const char* kFindTarget =
    "const hit = document.elementFromPoint({0}, {1});"
    "const target = hit && hit.closest('[data-file-drop-target]');";

}  // namespace

// The inner format fills in the coordinates first and its result goes in as an argument; doubled
// braces in the outer text come out as single ones. The target itself is skipped while the class
// is removed, so it does not flicker between two motions.
std::string DropTarget::hoverScript(int x, int y) {
  return fmt::format(
      "(() => {{ {} for (const el of document.querySelectorAll('.file-drop-target-active'))"
      " if (el !== target) el.classList.remove('file-drop-target-active');"
      " if (target) target.classList.add('file-drop-target-active'); }})();",
      fmt::format(kFindTarget, x, y));
}

std::string DropTarget::clearHoverScript() {
  return "for (const el of document.querySelectorAll('.file-drop-target-active'))"
         " el.classList.remove('file-drop-target-active');";
}

// Returns the details as JSON text, since an evaluated script hands back only strings. Without a
// marked element the script gives null, which arrives as no details.
std::string DropTarget::targetDetailsScript(int x, int y) {
  return fmt::format(
      "(() => {{ {} if (!target) return null; const attributes = {{}};"
      " for (const a of target.attributes) attributes[a.name] = a.value;"
      " return JSON.stringify({{x: {}, y: {}, id: target.id, classList: Array.from(target.classList), attributes}});"
      " }})()",
      fmt::format(kFindTarget, x, y), x, y);
}

DropTarget::DropTarget(GtkWidget* view, Evaluate evaluate, std::function<void(const Json&)> onDropped)
    : view_(view), evaluate_(std::move(evaluate)), onDropped_(std::move(onDropped)) {
  // Connected before WebKit's own handlers run (they are class handlers that run last),
  // and a file drag stops there: WebKit would otherwise hand the page a copy instead.
  handlers_.push_back(g_signal_connect(
      view, "drag-motion",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) -> gboolean {
        // Any drag without files, such as selected text, is left to WebKit; the other handlers
        // make the same check.
        if (!carriesFiles(context)) return FALSE;
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        static_cast<DropTarget*>(self)->motion(x, y);
        return TRUE;
      }),
      this));
  handlers_.push_back(g_signal_connect(
      view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, guint, gpointer self) {
        if (carriesFiles(context)) static_cast<DropTarget*>(self)->leave();
      }),
      this));
  handlers_.push_back(g_signal_connect(
      view, "drag-drop",
      G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self) -> gboolean {
        if (!carriesFiles(context)) return FALSE;
        auto* target = static_cast<DropTarget*>(self);
        // A drop reported at exactly (0, 0) keeps the position of the last motion instead.
        if (x != 0 || y != 0) {
          target->lastX_ = x;
          target->lastY_ = y;
        }
        // The data arrives later, through "drag-data-received".
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
        return TRUE;
      }),
      this));
  handlers_.push_back(g_signal_connect(
      view, "drag-data-received",
      G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                     guint time, gpointer self) {
        if (!carriesFiles(context)) return;
        // This signal has no return value to stop it with, so the emission is ended explicitly
        // before WebKit's handler runs.
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        std::vector<std::string> paths;
        if (gchar** uris = gtk_selection_data_get_uris(data)) {
          for (gchar** uri = uris; *uri; ++uri) {
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
              paths.emplace_back(path);
              g_free(path);
            }
          }
          g_strfreev(uris);
        }
        // The drop counts as successful if at least one path was found; the FALSE tells the source
        // not to delete its files.
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        static_cast<DropTarget*>(self)->dropped(std::move(paths));
      }),
      this));
}

// The handlers carry a raw pointer to this object, so they are disconnected while the view still
// exists.
DropTarget::~DropTarget() {
  for (auto id : handlers_) g_signal_handler_disconnect(view_, id);
}

void DropTarget::motion(int x, int y) {
  // An unchanged position needs no new script run in the page.
  if (x == lastX_ && y == lastY_) return;
  lastX_ = x;
  lastY_ = y;
  evaluate_(hoverScript(x, y), {});
}

void DropTarget::leave() { evaluate_(clearHoverScript(), {}); }

void DropTarget::dropped(std::vector<std::string> paths) {
  evaluate_(clearHoverScript(), {});
  // The paths move into the callback, as this method returns before the page has answered.
  evaluate_(targetDetailsScript(lastX_, lastY_), [this, paths = std::move(paths)](std::optional<std::string> details) {
    Json event = Json::object();
    event["droppedFiles"] = paths;
    // The details come from the page's world; text that is not JSON or nests too deep is no target.
    auto parsed = details ? parseJsonLimited(*details) : Result<Json>(nullptr);
    // Missing details and failed parsing both end as JSON null, so the paths are still reported
    // without a target.
    event["dropTargetDetails"] = parsed ? std::move(*parsed) : Json();
    onDropped_(event);
  });
}

}  // namespace kx::shell
