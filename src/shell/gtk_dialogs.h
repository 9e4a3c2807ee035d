#pragma once

#include "core/platform.h"

typedef struct _GtkWidget GtkWidget;

namespace kx::shell {

// Native open and save dialogs. A worker that asks blocks until the user answers; the
// dialog itself runs on the main thread.
class GtkDialogs final : public Dialogs {
 public:
  void setParent(GtkWidget* window) { parent_ = window; }
  std::optional<std::string> openFile(const DialogRequest& request) override;
  std::optional<std::string> saveFile(const DialogRequest& request) override;

 private:
  std::optional<std::string> run(const DialogRequest& request, bool save);
  GtkWidget* parent_ = nullptr;
};

// Folders, files and web addresses handed to xdg-open, not waited for.
class XdgOpener final : public Opener {
 public:
  void open(const std::string& target) override;
};

}  // namespace kx::shell
