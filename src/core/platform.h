#pragma once
// The desktop as services see it. The app implements these with GTK and xdg-open; the
// devhost with queued answers and a record of what it was asked to open.

#include <optional>
#include <string>
#include <vector>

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
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Block the calling worker until the user answers; nullopt when cancelled.
  virtual std::optional<std::string> openFile(const DialogRequest& request) = 0;
  virtual std::optional<std::string> saveFile(const DialogRequest& request) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands a folder, file or http(s) address to the desktop; does not wait for it.
  virtual void open(const std::string& target) = 0;
};

}  // namespace kx
