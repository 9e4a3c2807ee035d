// Archiving an input (copy + SHA-256 in one pass) beside the two-program way of doing the
// same (`cp` then `sha256sum` of the copy), on one 1 GiB file of random bytes.
// bench/archive.sh runs this and prints the ratios the targets are set in.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "peak_rss.h"
#include "core/sha256.h"

namespace {

constexpr size_t kInputSize = size_t{1} << 30;

// The input lives as long as the process; made once, warmed into the page cache by the
// first run so every contender reads from memory alike.
const std::string& inputFile() {
  static const std::string path = [] {
    std::string dir = kx::privateTempDir().value();
    std::string file = dir + "/archive-bench-input.bin";
    if (std::filesystem::exists(file) && std::filesystem::file_size(file) == kInputSize) return file;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::string chunk(1 << 20, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t done = 0; done < kInputSize; done += chunk.size()) {
      for (size_t i = 0; i < chunk.size(); i += 8) {
        x ^= x << 13; x ^= x >> 7; x ^= x << 17;
        std::memcpy(chunk.data() + i, &x, 8);
      }
      std::fwrite(chunk.data(), 1, chunk.size(), out);
    }
    std::fclose(out);
    return file;
  }();
  return path;
}

std::string outputFile() { return kx::privateTempDir().value() + "/archive-bench-output.bin"; }

void run(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> raw;
    for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void BM_CopyAndHash(benchmark::State& state) {
  const std::string& input = inputFile();
  long before = peakRssKiB();
  for (auto _ : state) {
    std::filesystem::remove(outputFile());
    auto digest = kx::copyAndHash(input, outputFile());
    if (!digest) state.SkipWithError(digest.error().message.c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputSize));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakRssKiB() - before) / 1024.0;
  std::filesystem::remove(outputFile());
}
BENCHMARK(BM_CopyAndHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CpThenSha256sum(benchmark::State& state) {
  const std::string& input = inputFile();
  for (auto _ : state) {
    std::filesystem::remove(outputFile());
    run({"cp", input, outputFile()});
    run({"sha256sum", outputFile()});
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputSize));
  std::filesystem::remove(outputFile());
}
BENCHMARK(BM_CpThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The digest alone over the same 1 MiB blocks the copy hands it, against which
// `openssl speed -evp sha256` is compared.
void BM_Sha256Blocks(benchmark::State& state) {
  std::string block(1 << 20, 'x');
  for (auto _ : state) {
    kx::Sha256 hasher;
    for (int i = 0; i < 256; ++i) hasher.update(block);
    benchmark::DoNotOptimize(hasher.finishHex());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * (1 << 20));
}
BENCHMARK(BM_Sha256Blocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
