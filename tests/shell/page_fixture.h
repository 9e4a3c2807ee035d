#pragma once
// A real window and web view on a small test page served by the real page server, with a
// test service behind the real bridge.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/bridge.h"
#include "core/events.h"
#include "host/page_server.h"
#include "shell/page_window.h"
#include "spin.h"

namespace kx::test {

// What the test page's link with "download" (#download, "/report.txt") offers.
inline constexpr std::string_view kDownloadBody = "a report the page offers to save\n";

struct EchoService {
  Result<std::string> Echo(std::string text) { return "echo: " + text; }
};

class ShellPage : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a script in the page and waits for its string result (nullopt for non-strings).
  std::optional<std::string> eval(const std::string& script);
  // The messages the page's bridge hook has received so far.
  Json received();
  bool receivedEvent(const std::string& name);

  static std::optional<assets::Asset> testPage(std::string_view path);

  EchoService echo;
  MethodTable methods;
  WorkerGroup workers;
  FrontendEvents events;
  Bridge bridge{methods, workers, [this] { events.openGate(); }};
  std::string secret = randomSecret();
  std::unique_ptr<PageServer> server;
  std::unique_ptr<shell::PageWindow> window;
  std::function<void(const Json&)> onDropped = [](const Json&) {};
};

}  // namespace kx::test
