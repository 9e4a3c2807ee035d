#pragma once

#include "core/platform.h"
#include "shell/gtk_types.h"

namespace kx::shell {

enum class ChooserKind { Open, Save, Folder };

// A native file chooser set up from `request`, not yet shown: answered by the caller, in
// a nested loop (GtkDialogs) or through its "response" signal (the page's downloads).
GtkWidget* newFileChooser(GtkWidget* parent, const DialogRequest& request, ChooserKind kind);

// Native open, save and folder dialogs. A worker that asks blocks until the user answers;
// the dialog itself runs on the main thread.
class GtkDialogs final : public Dialogs {
 public:
  void setParent(GtkWidget* window) { parent_ = window; }
  std::optional<std::string> openFile(const DialogRequest& request) override;
  std::optional<std::string> saveFile(const DialogRequest& request) override;
  std::optional<std::string> chooseFolder(const DialogRequest& request) override;

 private:
  std::optional<std::string> run(const DialogRequest& request, ChooserKind kind);
  GtkWidget* parent_ = nullptr;
};

// Folders, files and web addresses handed to xdg-open (or another program that takes the
// target as its one argument), not waited for.
class XdgOpener final : public Opener {
 public:
  explicit XdgOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Result<void> open(const std::string& target) override;

 private:
  std::string program_;
};

}  // namespace kx::shell
