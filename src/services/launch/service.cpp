/*
 * Gives out the start-up files once: the list is taken under the lock, sorted outside it, and a
 * chosen path must be remembered before it is allowed.
 */
#include "services/launch/service.h"

#include "core/log.h"
#include "core/text.h"

namespace kx {

LaunchService::LaunchService(std::vector<std::string> files, LaunchServiceDeps deps)
    : files_(std::move(files)), deps_(std::move(deps)) {}

void LaunchService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<launch::OpenedFiles> LaunchService::TakeOpenedFiles() {
  std::vector<std::string> files;
  {
    std::lock_guard lock(mutex_);
    // The swap empties files_ in the same locked step, so of two concurrent calls just one gets
    // the paths.
    files.swap(files_);
  }
  launch::OpenedFiles opened = launch::sortOpenedFiles(files);
  for (std::string* path : {&opened.image, &opened.audio, &opened.video}) {
    if (path->empty()) continue;
    if (auto remembered = deps_.remember(*path); !remembered) {
      log::linef("[Launch] could not open {}: {}", quote(*path), remembered.error().message);
      // The refused path moves to ignored and its slot becomes empty, so the page is not handed
      // it.
      opened.ignored.push_back(std::exchange(*path, {}));
      continue;
    }
    deps_.allowFile(*path);
  }
  if (!files.empty()) {
    log::linef("[Launch] opening image {}, sound {}, video {}; {} not opened", quote(opened.image), quote(opened.audio),
               quote(opened.video), opened.ignored.size());
  }
  return opened;
}

}  // namespace kx
