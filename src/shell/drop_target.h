#pragma once
// Native file drops on the web view. The shell takes the drag itself (real paths, no
// copying through the page), asks the page which marked element lies under the drop
// point and hands both on. While files hover over a marked element it carries the
// class "file-drop-target-active".

#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "shell/gtk_types.h"

namespace kx::shell {

using Evaluate = std::function<void(const std::string& script, std::function<void(std::optional<std::string>)> done)>;

class DropTarget {
 public:
  DropTarget(GtkWidget* view, Evaluate evaluate, std::function<void(const Json&)> onDropped);
  ~DropTarget();

  // Scripts run in the page, exposed for tests of their text.
  static std::string hoverScript(int x, int y);
  static std::string clearHoverScript();
  static std::string targetDetailsScript(int x, int y);

  void motion(int x, int y);
  void leave();
  void dropped(std::vector<std::string> paths);

 private:
  GtkWidget* view_;
  Evaluate evaluate_;
  std::function<void(const Json&)> onDropped_;
  std::vector<unsigned long> handlers_;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace kx::shell
