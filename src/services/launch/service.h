#pragma once
// LaunchService: hands the page the files the program was started with, once.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/page_methods.h"
#include "core/result.h"
#include "core/service.h"
#include "services/launch/opened_files.h"

namespace kx {

struct LaunchServiceDeps {
  // The file access manager's and the media route's leave to read a file the user named.
  std::function<Result<void>(const std::string&)> remember;
  std::function<void(const std::string&)> allowFile;
};

class LaunchService final : public Service {
 public:
  LaunchService(std::vector<std::string> files, LaunchServiceDeps deps);

  static constexpr std::string_view kPageName = "LaunchService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"TakeOpenedFiles", &LaunchService::TakeOpenedFiles}};
  }
  void bindMethods(MethodTable& methods) override;

  // The files sorted into workspaces the first time; empty after that, so a reloaded page
  // does not open them again.
  Result<launch::OpenedFiles> TakeOpenedFiles();

 private:
  std::mutex mutex_;
  std::vector<std::string> files_;
  LaunchServiceDeps deps_;
};

}  // namespace kx
