// kadrilux-fakeapi: the fake Google Generative Language API and Runway API as a program,
// for the browser tests. It prints the Google base address on its first line and the
// Runway one on its second, and serves until SIGINT or SIGTERM; tests script it through
// POST /_fake/script, /_fake/veo, /_fake/omni, /_fake/speech, /_fake/files, /_fake/runway and /_fake/reset and read
// GET /_fake/requests.
//
//   kadrilux-fakeapi [--port N] [--key KEY] [--runway-key KEY]

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_api.h"
#include "runway.h"

int main(int argc, char** argv) {
  int port = 0;
  std::string key = "fake-google-key";
  std::string runwayKey;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 0 || value > 65535) {
        std::fprintf(stderr, "kadrilux-fakeapi: invalid port %s\n", argv[i]);
        return 2;
      }
      port = static_cast<int>(value);
    } else if (arg == "--key" && i + 1 < argc) {
      key = argv[++i];
    } else if (arg == "--runway-key" && i + 1 < argc) {
      runwayKey = argv[++i];
    } else {
      std::fprintf(stderr, "kadrilux-fakeapi: unknown argument %s; usage: kadrilux-fakeapi [--port N] [--key KEY] [--runway-key KEY]\n",
                   arg.c_str());
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  kx::fakeapi::FakeApi fake(key);
  if (!runwayKey.empty()) fake.runway().setKey(runwayKey);
  try {
    fake.start(port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kadrilux-fakeapi: %s\n", e.what());
    return 1;
  }
  std::printf("kadrilux-fakeapi: %s\n", fake.base().c_str());
  std::printf("kadrilux-fakeapi runway: %s\n", fake.runway().base().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
