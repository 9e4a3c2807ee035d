#pragma once
// The devhost stands in for the desktop: dialogs answer from a queue the tests fill, and
// the opener records instead of launching anything.

#include <deque>
#include <mutex>
#include <vector>

#include "core/platform.h"

namespace httplib {
class Server;
}

namespace kx {
class App;
}

namespace kx::devhost {

// Every request is kept, so a test can see what the app suggested (a name, a folder).
class QueuedDialogs final : public Dialogs {
 public:
  void enqueue(std::vector<std::string> answers);
  std::optional<std::string> openFile(const DialogRequest& request) override { return next(request); }
  std::optional<std::string> saveFile(const DialogRequest& request) override { return next(request); }
  std::optional<std::string> chooseFolder(const DialogRequest& request) override { return next(request); }
  std::vector<DialogRequest> asked() const;

 private:
  std::optional<std::string> next(const DialogRequest& request);
  mutable std::mutex mutex_;
  std::deque<std::string> answers_;
  std::vector<DialogRequest> asked_;
};

class RecordingOpener final : public Opener {
 public:
  Result<void> open(const std::string& target) override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// POST /_devhost/dialog, GET /_devhost/dialogs, POST /_devhost/drop, GET /_devhost/opened.
void serveTestControls(httplib::Server& server, App& app, QueuedDialogs& dialogs, RecordingOpener& opener);

}  // namespace kx::devhost
