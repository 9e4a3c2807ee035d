#pragma once
// A RunwayService aimed at the in-process fake Runway API, with its key in an in-memory
// secret store, its output store in a temporary folder, and every event it sends kept.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/method_table.h"
#include "devhost/memory_secrets.h"
#include "fakeapi/fake_api.h"
#include "fakeapi/runway.h"
#include "services/fileaccess/manager.h"
#include "services/preferences.h"
#include "services/runway/service.h"
#include "support/file_io.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace kx::test {

struct RunwayFixtureOptions {
  std::string key = "fake-runway-key";  // empty: none stored
  std::chrono::milliseconds pollTick{10};
  std::chrono::milliseconds generationDeadline{std::chrono::seconds(300)};
  std::chrono::seconds uploadStall{30};
  uint64_t maxVideoBytes = kMaxVideoBytes;
  std::string base;  // empty: the fake's
};

class RunwayFixture {
 public:
  explicit RunwayFixture(RunwayFixtureOptions options = {})
      : files_(fileaccess::Manager::New(dir_.folder("data")).value()),
        secrets_(std::make_shared<devhost::MemorySecretStore>()),
        prefs_(std::make_shared<PreferencesService>(files_, secrets_)) {
    fake_.runway().setKey(options.key.empty() ? "fake-runway-key" : options.key);
    fake_.start();
    if (!options.key.empty()) (void)secrets_->Set("runway", options.key);
    sink_ = std::make_shared<RecordingSink>();
    events_.attachSink(sink_);
    events_.openGate();
    service_ = std::make_unique<RunwayService>(
        RunwayServiceDeps{.events = events_, .prefs = prefs_, .files = files_},
        RunwayServiceSettings{.api = {.base = options.base.empty() ? fake_.runway().base() : options.base,
                                      .pollTick = options.pollTick,
                                      .generationDeadline = options.generationDeadline,
                                      .uploadStall = options.uploadStall,
                                      .maxVideoBytes = options.maxVideoBytes},
                              .outputRoot = dir_.str("generated")});
    service_->bindMethods(methods_);
  }

  RunwayService& service() { return *service_; }
  fakeapi::FakeApi& fake() { return fake_; }
  fakeapi::Runway& runway() { return fake_.runway(); }
  RecordingSink& sink() { return *sink_; }
  TempDir& dir() { return dir_; }
  std::string outputRoot() const { return dir_.str("generated"); }

  // Every regular file under the output store, records included.
  std::vector<std::string> storedFiles() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(outputRoot())) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outputRoot())) {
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
  // The bytes behind the latest task's result address.
  std::string lastResultBytes() {
    return fakeapi::Videos::bytes(*fake_.videos().find(fake_.runway().resultOf(fake_.runway().lastTask())));
  }
  // The "runway:progress" payloads in order.
  std::vector<OrderedJson> progress() const {
    std::vector<OrderedJson> out;
    for (const auto& e : sink_->named("runway:progress")) out.push_back(e.payload);
    return out;
  }
  // The body of the one task submitted to `route`.
  Json submitted(const std::string& route) const {
    auto requests = fake_.requests(route);
    return requests.size() == 1 ? requests[0].json() : Json();
  }

  Result<OrderedJson> call(const std::string& method, const Json& args) {
    return methods_.call("RunwayService", method, args);
  }

 private:
  TempDir dir_;
  fakeapi::FakeApi fake_;
  fileaccess::Manager files_;
  std::shared_ptr<devhost::MemorySecretStore> secrets_;
  std::shared_ptr<PreferencesService> prefs_;
  FrontendEvents events_;
  std::shared_ptr<RecordingSink> sink_;
  std::unique_ptr<RunwayService> service_;
  MethodTable methods_;
};

// {"status", "percent", "done"} as the service sends it.
inline OrderedJson progressEvent(const std::string& status, int percent, bool done = false) {
  return OrderedJson{{"status", status}, {"percent", percent}, {"done", done}};
}

}  // namespace kx::test
