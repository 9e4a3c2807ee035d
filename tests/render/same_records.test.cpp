// The same request through the page's path (the App's method table, what the bridge
// calls) and through kadrilux-render gives the same video and the same record, byte for
// byte: both are the app's one export path.

#include <gtest/gtest.h>

#include "app/wiring.h"
#include "core/files.h"
#include "core/shutdown.h"
#include "render/cli_run.h"
#include "render/job_file.h"
#include "services/provenance/programs.h"
#include "services/provenance/receipt.h"
#include "support/scoped_env.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// What the bridge does with a page call, on an App of its own with `outDir` as the
// template output folder.
Result<OrderedJson> callThroughApp(const render::JobCall& call, const std::string& outDir, const test::Cli& cli) {
  test::ScopedEnv home("HOME", cli.home());
  test::ScopedEnv tmp("TMPDIR", cli.tmp());
  auto app = TRY(App::build(HostPlatform{.templateOutputDir = outDir}));
  TRY_VOID((*app).startServices());
  TRY_VOID((*app).ffmpeg()->WaitReady(shutdown::token()));
  auto result = (*app).methods().call(call.service, call.method, call.args);
  (*app).stopServices();
  return result;
}

// Every file of the sidecar folder with its bytes.
std::map<std::string, std::string> sidecarFiles(const std::string& video) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(provenance::sidecarOf(video))) {
    files[entry.path().filename()] = readFile(entry.path()).value_or("<unreadable>");
  }
  return files;
}

TEST(RenderCliAndBridge, SameRequestSameRecord) {
  test::TempDir dir;
  test::copyExamples(dir.path());
  test::Cli cli(dir);
  for (const std::string job : {"text-overlay", "image-audio"}) {
    SCOPED_TRACE(job);
    std::string jobFile = dir.str(job + ".json");
    std::string viaApp = dir.folder("app-" + job), viaCli = dir.folder("cli-" + job);

    auto call = render::loadJobFile(jobFile, viaApp);
    ASSERT_TRUE(call) << call.error().message;
    auto published = callThroughApp(*call, viaApp, cli);
    ASSERT_TRUE(published) << published.error().message;
    std::string appVideo = published->get<std::string>();
    ASSERT_EQ(fs::path(appVideo).parent_path(), viaApp);

    auto run = cli.run({jobFile, "--out", viaCli, "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::string cliVideo = viaCli + "/" + fs::path(appVideo).filename().string();

    auto appRecord = readFile(provenance::recordFileOf(appVideo));
    auto cliRecord = readFile(provenance::recordFileOf(cliVideo));
    ASSERT_TRUE(appRecord && cliRecord);
    EXPECT_EQ(*appRecord, *cliRecord);
    EXPECT_EQ(test::sha256sum(appVideo), test::sha256sum(cliVideo));
    EXPECT_EQ(sidecarFiles(appVideo), sidecarFiles(cliVideo));
    EXPECT_FALSE(sidecarFiles(appVideo).empty());
  }
}

}  // namespace
}  // namespace kx
