#pragma once
// Every download the page starts (a link with "download", a media element's "Download
// Video" in its context menu) goes through the native save dialog, with the name the page
// suggested. Left to itself WebKit writes it without asking into the Downloads folder,
// which on a desktop without one is the home folder. A cancelled dialog cancels the
// download, and nothing is written anywhere.

#include <memory>
#include <string>

#include "shell/gtk_types.h"

namespace kx::shell {

// What the dialogs of one window share. Downloads and open dialogs may outlive the
// window's PageDownloads by a moment when it closes; they then find `parent` empty.
struct DownloadDialogs {
  GtkWidget* parent = nullptr;
  std::string lastFolder;  // where the last download was saved: the next dialog opens there
};

class PageDownloads {
 public:
  // `context` outlives this object.
  PageDownloads(WebKitWebContext* context, GtkWidget* parent);
  ~PageDownloads();
  PageDownloads(const PageDownloads&) = delete;
  PageDownloads& operator=(const PageDownloads&) = delete;

 private:
  WebKitWebContext* context_;
  unsigned long started_ = 0;
  std::shared_ptr<DownloadDialogs> shared_;
};

}  // namespace kx::shell
