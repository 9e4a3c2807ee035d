/*
 * Reads the arguments in one pass from left to right, then derives the worker count and the
 * encoder threads from the cores and the number of job files. The first refusal ends the pass, and
 * so does --help or --version, so a mistake after either of them goes unreported.
 */
#include "render/command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/files.h"
#include "core/text.h"

namespace kx::render {
namespace {

// The whole text must be a number: "4x", " 4", "+4", "0" and a value too large for an int are all
// refused.
Result<int> jobCount(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 1) {
    return failf("--jobs needs a whole number of at least 1, not {}", quote(text));
  }
  return value;
}

}  // namespace

Result<Options> parseCommandLine(const std::vector<std::string>& args, int cores) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--jobs=N" and "--out=DIR" are accepted beside the two-word forms.
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only an argument starting with "--" is split, so a job file named "a=b.json" stays whole.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    // The two-word form moves i past the value, so an option must call this just once.
    auto value = [&]() -> Result<std::string> {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) return failf("{} needs a value", name);
      return args[++i];
    };
    if (name == "--jobs") {
      options.jobs = TRY(jobCount(TRY(value())));
    } else if (name == "--out") {
      std::string dir = TRY(value());
      if (dir.empty()) return fail("--out needs a folder");
      options.outDir = absoluteClean(dir);
    } else if (arg == "--help" || arg == "-h") {
      options.ask = Options::Ask::Help;
      return options;
    } else if (arg == "--version") {
      options.ask = Options::Ask::Version;
      return options;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--") {
      for (++i; i < args.size(); ++i) options.jobFiles.push_back(args[i]);
    } else if (arg.starts_with("-") && arg != "-") {
      // Flags are compared with the whole argument, so "--json=1" ends up here, while a lone "-"
      // counts as a job file.
      return failf("unknown option {}", quote(arg));
    } else {
      options.jobFiles.push_back(arg);
    }
  }
  if (options.jobFiles.empty()) return fail("no job file given");
  // 0 can only mean that --jobs was not given, since jobCount refuses it.
  if (options.jobs == 0) options.jobs = cores < 1 ? 1 : cores;
  // More workers than job files never run at once.
  int running = static_cast<int>(std::min<size_t>(static_cast<size_t>(options.jobs), options.jobFiles.size()));
  options.encoderThreads = encoderThreadsPerJob(cores, running);
  return options;
}

int encoderThreadsPerJob(int cores, int running) {
  if (running <= 1) return 0;
  // 8 cores and 3 jobs give 2 threads each; 2 cores and 4 jobs give 0, raised to 1.
  return std::max(1, cores / running);
}

}  // namespace kx::render
