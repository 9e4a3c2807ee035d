#pragma once
// One page call against both providers' services at once, each aimed at its fake, inside a
// folder of the test's own that is also HOME and TMPDIR (Omni keeps its conversations and
// videos there): for the tables that drive the same checks through every Google and Runway
// path.

#include <filesystem>
#include <string>
#include <vector>

#include "services/genai/fixture.h"
#include "services/runway/fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kx::test {

class ProviderCase {
 public:
  explicit ProviderCase(GenAIFixtureOptions google = {}, RunwayFixtureOptions runway = {})
      : google_(std::move(google)), runway_(std::move(runway)) {}

  GenAIFixture& google() { return google_; }
  RunwayFixture& runway() { return runway_; }

  // "GenAIService" or "RunwayService".
  Result<OrderedJson> call(const std::string& service, const std::string& method, const Json& args) {
    return service == "RunwayService" ? runway_.call(method, args) : google_.call(method, args);
  }
  std::vector<RecordedEvent> events() {
    auto all = google_.sink().all();
    auto more = runway_.sink().all();
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  // Every file under the test's folder: both data folders, both output stores, HOME, TMPDIR.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.is_regular_file()) out.push_back(entry.path().string());
    }
    return out;
  }

 private:
  TempDir root_;
  ScopedEnv home_{"HOME", root_.folder("home")};
  ScopedEnv tmp_{"TMPDIR", root_.folder("tmp")};
  GenAIFixture google_;
  RunwayFixture runway_;
};

}  // namespace kx::test
