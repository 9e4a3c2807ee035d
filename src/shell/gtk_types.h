#pragma once
// GTK's and WebKit's types by name, so the shell's headers need not include GTK or WebKit.

// The tags are GTK's and WebKit's own; the reserved spelling is theirs, not ours.
// NOLINTBEGIN(bugprone-reserved-identifier)
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
// NOLINTEND(bugprone-reserved-identifier)
