#pragma once
// The Google service as the benchmarks drive it: its key held in memory, aimed at a fake
// API, polling every millisecond, storing under `dir`.

#include <chrono>
#include <memory>
#include <string>

#include "core/events.h"
#include "devhost/memory_secrets.h"
#include "services/fileaccess/manager.h"
#include "services/genai/service.h"
#include "services/preferences.h"

struct BenchGenAI {
  BenchGenAI(const std::string& dir, const std::string& base, const std::string& key)
      : files(kx::fileaccess::Manager::New(dir + "/data").value()),
        secrets(std::make_shared<kx::devhost::MemorySecretStore>()),
        prefs(std::make_shared<kx::PreferencesService>(files, secrets)),
        service(kx::GenAIServiceDeps{.events = events, .prefs = prefs, .files = files},
                kx::GenAIServiceSettings{.api = {.base = base, .pollTick = std::chrono::milliseconds(1)},
                                         .outputRoot = dir + "/generated"}) {
    (void)secrets->Set("google", key);
  }

  kx::fileaccess::Manager files;
  std::shared_ptr<kx::devhost::MemorySecretStore> secrets;
  std::shared_ptr<kx::PreferencesService> prefs;
  kx::FrontendEvents events;
  kx::GenAIService service;
};
