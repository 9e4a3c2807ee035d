#pragma once
// A GenAIService aimed at the in-process fake Google API, with its key in an in-memory
// secret store, its output store in a temporary folder, and every event it sends kept.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/method_table.h"
#include "devhost/memory_secrets.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/google_veo.h"
#include "services/fileaccess/manager.h"
#include "services/genai/service.h"
#include "services/preferences.h"
#include "support/file_io.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace kx::test {

struct GenAIFixtureOptions {
  std::string key = "fake-google-key";
  std::chrono::milliseconds pollTick{10};
  std::chrono::milliseconds jobDeadline{std::chrono::seconds(300)};
  size_t maxJsonAnswer = size_t{256} << 20;
  uint64_t maxVideoBytes = kMaxVideoBytes;
  std::string base;  // empty: the fake's
};

class GenAIFixture {
 public:
  explicit GenAIFixture(GenAIFixtureOptions options = {})
      : fake_(options.key.empty() ? "fake-google-key" : options.key),
        files_(fileaccess::Manager::New(dir_.folder("data")).value()),
        secrets_(std::make_shared<devhost::MemorySecretStore>()),
        prefs_(std::make_shared<PreferencesService>(files_, secrets_)) {
    fake_.start();
    if (!options.key.empty()) (void)secrets_->Set("google", options.key);
    sink_ = std::make_shared<RecordingSink>();
    events_.attachSink(sink_);
    events_.openGate();
    service_ = std::make_unique<GenAIService>(
        GenAIServiceDeps{.events = events_, .prefs = prefs_, .files = files_},
        GenAIServiceSettings{.api = {.base = options.base.empty() ? fake_.base() : options.base,
                                     .pollTick = options.pollTick,
                                     .jobDeadline = options.jobDeadline,
                                     .maxJsonAnswer = options.maxJsonAnswer,
                                     .maxVideoBytes = options.maxVideoBytes},
                             .outputRoot = dir_.str("generated")});
    service_->bindMethods(methods_);
  }

  GenAIService& service() { return *service_; }
  fakeapi::FakeApi& fake() { return fake_; }
  RecordingSink& sink() { return *sink_; }
  TempDir& dir() { return dir_; }
  std::string outputRoot() const { return dir_.str("generated"); }

  // Every regular file under the output store, records included.
  std::vector<std::string> storedFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(outputRoot())) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outputRoot(), ec)) {
      if (entry.is_regular_file()) out.push_back(entry.path().string());
    }
    return out;
  }
  // A file of the test's own with these bytes.
  std::string writeInput(const std::string& name, const std::string& bytes) {
    std::string path = dir_.str(name);
    writeBytes(path, bytes);
    return path;
  }

  Result<OrderedJson> call(const std::string& method, const Json& args) {
    return methods_.call("GenAIService", method, args);
  }

 private:
  TempDir dir_;
  fakeapi::FakeApi fake_;
  fileaccess::Manager files_;
  std::shared_ptr<devhost::MemorySecretStore> secrets_;
  std::shared_ptr<PreferencesService> prefs_;
  FrontendEvents events_;
  std::shared_ptr<RecordingSink> sink_;
  std::unique_ptr<GenAIService> service_;
  MethodTable methods_;
};

}  // namespace kx::test
