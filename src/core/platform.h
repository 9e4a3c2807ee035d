#pragma once
// The desktop as services see it. The app implements these with GTK and xdg-open; the
// devhost with queued answers, a record of what it was asked to open, and its signal wait.

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace kx {

struct FileFilter {
  std::string name;                   // "Images"
  std::vector<std::string> patterns;  // "*.png"
};

struct DialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::string defaultName;    // save dialogs: the suggested file name
  std::string defaultFolder;  // empty: the toolkit's choice
  // Save dialogs: ask before replacing a file. Exports refuse to replace, so theirs offer
  // no replacing at all.
  bool confirmOverwrite = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Block the calling worker until the user answers; nullopt when cancelled.
  virtual std::optional<std::string> openFile(const DialogRequest& request) = 0;
  virtual std::optional<std::string> saveFile(const DialogRequest& request) = 0;
  // A folder, not a file; `defaultFolder` is where it opens.
  virtual std::optional<std::string> chooseFolder(const DialogRequest& request) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands a folder, file or http(s) address to the desktop; does not wait for it. Fails
  // only when the desktop's opener cannot be started; what it does later is not known.
  virtual Result<void> open(const std::string& target) = 0;
};

class AppControl {
 public:
  virtual ~AppControl() = default;
  // Ends the run the way closing the window does: shutdown hooks still run and the
  // program exits 0. Callable from any thread; returns before the run has ended.
  virtual void quit() = 0;
};

}  // namespace kx
