/*
 * Treats an FFmpeg command as a plain list in which the element after each "-i" is an input and
 * the last element is the output. The position functions return indexes rather than paths, so a
 * caller can rewrite those elements in place.
 */
#include "services/provenance/args.h"

#include <sys/stat.h>

#include "core/files.h"

namespace kx::provenance {

namespace {

// The pair must stand directly before "-i": in "-f lavfi -i color" the input is at position 3, so
// elements 0 and 1 are tested.
bool isGenerated(const Args& args, size_t inputPosition) {
  return inputPosition >= 3 && args[inputPosition - 3] == "-f" && args[inputPosition - 2] == "lavfi";
}

// Compares device and inode, so a hard link or symlink to the input is caught although its path
// differs. An output that does not exist yet matches nothing.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

Args taggedCommandLine(Args program, const Args& staged) {
  Args argv = std::move(program);
  // Leaves the output off for now, since FFmpeg applies output options to the next file named.
  argv.insert(argv.end(), staged.begin(), staged.end() - (staged.empty() ? 0 : 1));
  append(argv, {"-movflags", "+use_metadata_tags", "-metadata", std::string(kProvenanceTag)});
  if (!staged.empty()) argv.push_back(staged.back());
  return argv;
}

std::vector<size_t> inputPositions(const Args& args) {
  std::vector<size_t> positions;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-i") positions.push_back(i + 1);
  }
  return positions;
}

std::vector<size_t> fileInputPositions(const Args& args) {
  std::vector<size_t> positions;
  for (size_t position : inputPositions(args)) {
    if (!isGenerated(args, position)) positions.push_back(position);
  }
  return positions;
}

Result<void> validateMediaOutput(const Args& args) {
  if (args.empty()) return fail("missing media output");
  const std::string& output = args.back();
  std::string absoluteOutput = absoluteClean(output);
  for (size_t position : inputPositions(args)) {
    const std::string& input = args[position];
    if (absoluteClean(input) == absoluteOutput || sameFile(input, output)) {
      return fail("export must not overwrite its input");
    }
  }
  TRY(checkOutputPath(output, ".mp4", "video export"));
  return {};
}

}  // namespace kx::provenance
