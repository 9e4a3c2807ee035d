#include "services/provenance/evidence.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "core/concat_list.h"
#include "core/files.h"
#include "core/sha256.h"

namespace kx::provenance {

namespace {

namespace fs = std::filesystem;

// A record is a few hundred bytes; one past this was not written by an export.
constexpr size_t kMaxRecordBytes = 1u << 20;

bool isSameOrInside(const std::string& inner, const std::string& outer) {
  return inner == outer || (inner.starts_with(outer) && (outer == "/" || inner[outer.size()] == '/'));
}

// The copy of one regular file, with the digest of the bytes it wrote.
Result<std::string> copyEvidenceFile(const std::string& source, const std::string& destination,
                                     const std::stop_token& stop) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return std::unexpected(fileError("lstat", source, errno));
  if (!S_ISREG(st.st_mode)) return fail("provenance archive contains a non-regular file");
  // A private input stays private beside a public output.
  return copyAndHash(source, destination, st.st_mode & 0777, stop);
}

Result<std::vector<std::string>> sortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return std::unexpected(fileError("open", folder, ec.value()));
  std::sort(names.begin(), names.end());
  return names;
}

// "" when the name has no dot; case kept.
std::string extensionOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

// True when `path` exists (links followed); any inspection failure but absence is an error.
Result<bool> exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return std::unexpected(fileError("stat", path, errno));
}

// A list of pictures for the concat reader is only half an input: the render reads the
// pictures it names too. They are copied into a folder beside the list's copy, and the copy
// names them there by relative paths (which the reader takes from the list's own folder), so
// the archive renders again on its own after the originals are gone. The digest is the
// copy's, the list the render reads.
Result<std::string> archiveConcatList(const std::string& input, const std::string& copy, const std::stop_token& stop) {
  const std::string list = TRY(readFile(input));
  const fs::path copyPath(copy);
  const std::string folderName = copyPath.stem().string() + "-files";
  const std::string listFolder = copyPath.parent_path().string();
  const fs::path inputFolder = fs::path(absoluteClean(input)).parent_path();
  TRY_VOID(makeDirs(listFolder + "/" + folderName, 0755));
  std::map<std::string, std::string> copied;
  auto bring = [&](const std::string& named) -> Result<std::string> {
    const std::string source = absoluteClean((inputFolder / named).string());
    auto [entry, fresh] =
        copied.try_emplace(source, fmt::format("{}/{}{}", folderName, copied.size() + 1, extensionOf(source)));
    if (fresh) TRY(copyEvidenceFile(source, listFolder + "/" + entry->second, stop));
    return entry->second;
  };
  const std::string archived = TRY(renameConcatFiles(list, bring));
  TRY_VOID(replaceFileAtomic(copy, archived, 0644));
  return sha256Hex(archived);
}

bool carriesAiOrigin(const std::string& origin) { return !origin.empty() && origin != kUnknownOrigin; }

// One input: its copy, then its own record (checked against the copy) and sidecar folder.
Result<MediaSource> archiveInput(const std::string& input, const std::string& sidecar, size_t number,
                                 MediaReceipt& receipt, const std::stop_token& stop) {
  struct stat st {};
  if (::stat(input.c_str(), &st) != 0) return std::unexpected(fileError("stat", input, errno).wrap("archive input"));
  if (!S_ISREG(st.st_mode)) return fail("provenance input is not a regular file");

  MediaSource source{fmt::format("source-{}{}", number, extensionOf(input)), ""};
  std::string copy = sidecar + "/" + source.file;
  source.sha256 = extensionOf(input) == ".ffconcat" ? TRY(archiveConcatList(input, copy, stop))
                                                    : TRY(copyEvidenceFile(input, copy, stop));

  if (TRY(exists(recordFileOf(input)))) {
    std::string bytes = TRY(readFile(recordFileOf(input), kMaxRecordBytes));
    MediaReceipt prior = TRY(parseReceipt(bytes, recordFileOf(input)));
    if (prior.output_sha256 != source.sha256) {
      return failf("source changed since provenance was recorded: {}", fs::path(input).filename().string());
    }
    if (carriesAiOrigin(prior.ai_origin)) receipt.ai_origin = kAiSourceOrigin;
    TRY_VOID(replaceFileAtomic(recordFileOf(copy), bytes, 0644));
  }
  if (TRY(exists(sidecarOf(input)))) TRY_VOID(copyMediaEvidence(sidecarOf(input), sidecarOf(copy), stop));
  return source;
}

}  // namespace

Result<void> copyMediaEvidence(const std::string& source, const std::string& destination, const std::stop_token& stop) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return std::unexpected(fileError("lstat", source, errno));
  if (S_ISREG(st.st_mode)) {
    TRY(copyEvidenceFile(source, destination, stop));
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return fail("provenance archive contains a non-regular file");

  if (isSameOrInside(absoluteClean(destination), absoluteClean(source))) {
    return fail("provenance destination must be outside the source archive");
  }
  TRY_VOID(makeDirs(destination, 0755));
  for (const std::string& name : TRY(sortedEntries(source))) {
    TRY_VOID(copyMediaEvidence(fmt::format("{}/{}", source, name), fmt::format("{}/{}", destination, name), stop));
  }
  return {};
}

Result<void> archiveMediaInputs(const Args& args, MediaReceipt& receipt, const std::stop_token& stop) {
  if (args.empty()) return fail("missing media output");
  receipt = MediaReceipt{1, kUnknownOrigin, kExportOperation, "", {}, kExportCredentials};
  std::string sidecar = sidecarOf(args.back());
  TRY_VOID(makeDirs(sidecar, 0755));
  for (size_t position : fileInputPositions(args)) {
    receipt.sources.push_back(TRY(archiveInput(args[position], sidecar, receipt.sources.size() + 1, receipt, stop)));
  }
  return {};
}

}  // namespace kx::provenance
