#pragma once
// LaunchService: hands the page the files the program was started with, once.
//
// The entry point reads "kadrilux FILE..." (launch::filesFromArgs, made absolute at start);
// TakeOpenedFiles sorts them by workspace (opened_files.h), remembers and allows each one
// it hands over, and answers no files after the first call. The page's
// shell/LaunchedFiles passes them to the workspaces and names the files it could not use.
// The devhost's --open FILE stands in for the command line in the browser tests.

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
