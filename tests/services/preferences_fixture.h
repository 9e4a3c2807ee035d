#pragma once
// A preferences service on a data directory of its own, with the desktop's real secret
// store behind it (reached only by the tests that use keys).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/method_table.h"
#include "host/secret_service_store.h"
#include "services/fileaccess/manager.h"
#include "services/preferences.h"
#include "support/temp_dir.h"

namespace kx::test {

class PreferencesFixture {
 public:
  PreferencesFixture()
      : files_(fileaccess::Manager::New((home_.path() / ".config/kadrilux").string()).value()),
        service_(std::make_unique<PreferencesService>(files_, std::make_shared<SecretServiceStore>())) {
    service_->bindMethods(methods_);
  }

  PreferencesService& prefs() { return *service_; }
  const std::string& file() const { return service_->filePath(); }
  std::filesystem::path folder() const { return std::filesystem::path(file()).parent_path(); }

  // A service as the next run of the app would build it, on the same data directory.
  void restart() {
    service_ = std::make_unique<PreferencesService>(files_, std::make_shared<SecretServiceStore>());
    methods_ = MethodTable();
    service_->bindMethods(methods_);
  }

  void writeFile(const std::string& text) {
    std::filesystem::create_directories(folder());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  Json fileJson() const { return Json::parse(readFile()); }

  Result<OrderedJson> call(const std::string& method, const Json& args = Json::array()) {
    return methods_.call("PreferencesService", method, args);
  }

 private:
  TempDir home_;
  fileaccess::Manager files_;
  std::unique_ptr<PreferencesService> service_;
  MethodTable methods_;
};

}  // namespace kx::test
