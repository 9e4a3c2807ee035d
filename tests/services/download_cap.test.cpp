// Every generated-video download against an address that sends too much: the download
// stops at its cap (or refuses a larger announced length at once) and leaves no file and
// no part behind.

#include <gtest/gtest.h>

#include <functional>

#include "fakeapi/google_omni.h"
#include "provider_case.h"

namespace kx {
namespace {

using fakeapi::Reply;
using test::ProviderCase;

constexpr uint64_t kCap = 64 * 1024;

TEST(DownloadCap, AVideoAddressThatSendsTooMuchLeavesNoFile) {
  struct Download {
    const char* name;
    std::string service;
    std::string method;
    Json args;
    // Points the provider's result at an address that answers with `reply`.
    std::function<void(ProviderCase&, const Reply&)> aim;
  } downloads[] = {
      {"Veo", "GenAIService", "GenerateVideoFromText", Json::array({"waves", Json::object()}),
       [](ProviderCase& p, const Reply& reply) {
         p.google().fake().veo().setScript({.delivery = fakeapi::VeoScript::Delivery::Address});
         p.google().fake().script("download", {reply});
       }},
      {"Omni", "GenAIService", "GenerateOmniVideo", Json::array({{{"prompt", "a dancer"}}}),
       [](ProviderCase& p, const Reply& reply) {
         p.google().fake().omni().setScript({.delivery = fakeapi::OmniScript::Delivery::Address});
         p.google().fake().script("download", {reply});
       }},
      {"Runway", "RunwayService", "GenerateVideo", Json::array({{{"promptText", "p"}}}),
       [](ProviderCase& p, const Reply& reply) { p.runway().fake().script("result", {reply}); }},
  };
  struct Flood {
    const char* name;
    Reply reply;
  } floods[] = {
      {"an endless body", Reply{.flood = true}},
      {"a length of 1 TiB", Reply{.flood = true, .announcedLength = 1ull << 40}},
      {"more than the cap without a length", Reply{.flood = true, .floodBytes = 3 * kCap}},
  };
  for (const auto& d : downloads) {
    for (const auto& f : floods) {
      SCOPED_TRACE(std::string(d.name) + ", " + f.name);
      // A short deadline: without the cap a flood would run until it ends.
      ProviderCase p({.jobDeadline = std::chrono::seconds(5), .maxVideoBytes = kCap},
                     {.generationDeadline = std::chrono::seconds(5), .maxVideoBytes = kCap});
      d.aim(p, f.reply);
      auto outcome = p.call(d.service, d.method, d.args);
      ASSERT_FALSE(outcome);
      EXPECT_NE(outcome.error().message.find("larger than the 65536 bytes allowed"), std::string::npos)
          << outcome.error().message;
      for (const auto& file : p.files()) {
        EXPECT_FALSE(file.ends_with(".mp4") || file.ends_with(".part")) << file;
      }
    }
  }
}

}  // namespace
}  // namespace kx
