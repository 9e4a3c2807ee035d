#pragma once
// The Runway service as the benchmarks drive it: its key held in memory, aimed at a fake
// API, polling every millisecond, storing under `dir`; and the process's memory now.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/events.h"
#include "devhost/memory_secrets.h"
#include "services/fileaccess/manager.h"
#include "services/preferences.h"
#include "services/runway/service.h"

struct BenchRunway {
  BenchRunway(const std::string& dir, const std::string& base, const std::string& key)
      : files(kx::fileaccess::Manager::New(dir + "/data").value()),
        secrets(std::make_shared<kx::devhost::MemorySecretStore>()),
        prefs(std::make_shared<kx::PreferencesService>(files, secrets)),
        service(kx::RunwayServiceDeps{.events = events, .prefs = prefs, .files = files},
                kx::RunwayServiceSettings{.api = {.base = base, .pollTick = std::chrono::milliseconds(1)},
                                          .outputRoot = dir + "/generated"}) {
    (void)secrets->Set("runway", key);
  }

  kx::fileaccess::Manager files;
  std::shared_ptr<kx::devhost::MemorySecretStore> secrets;
  std::shared_ptr<kx::PreferencesService> prefs;
  kx::FrontendEvents events;
  kx::RunwayService service;
};

inline long currentRssKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  if (f) std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
