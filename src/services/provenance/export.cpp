/*
 * Stages an export or a copy beside its destination and publishes it by renames.
 * prepareMediaExport and prepareMediaCopy take the lease, check the destination, create and lock
 * the staging folder and fill it, then hand back a MediaExport that owns folder, lock and lease.
 * The last element of args_ is the staged output in both cases, and commit finds the items to move
 * from it. close removes whatever is left, after success and failure alike. The lock on the
 * staging folder is the only link between a live export and removeStaleStaging, which passes over
 * a folder it cannot lock.
 */
#include "services/provenance/export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "core/files.h"
#include "core/sys.h"
#include "services/provenance/evidence.h"

namespace kx::provenance {

namespace {

namespace fs = std::filesystem;

// The empty suffix stands for the output itself, the one path where inspectDestination accepts an
// empty file.
constexpr const char* kDestinationSuffixes[] = {"", ".provenance", ".provenance.json"};
constexpr std::string_view kStagingPrefix = ".kadrilux-export-";
constexpr std::string_view kEvidenceFailed = "export evidence failed; destination unchanged";

bool isStagingName(std::string_view name) {
  // The bare prefix is refused here because all_of is true for an empty rest.
  // ".kadrilux-export-42" passes, ".kadrilux-export-4a" does not.
  if (!name.starts_with(kStagingPrefix) || name.size() == kStagingPrefix.size()) return false;
  name.remove_prefix(kStagingPrefix.size());
  return std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// The staging folder opened and locked; a failure leaves it unlocked, which only makes
// it look stale to a sweep that comes once it is old.
Fd lockFolder(const std::string& path, bool wait) {
  Fd fd = sys::open(path, {.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW}).value_or(Fd());
  // An export waits, as a sweep may be holding the lock for a moment. The sweep does not, because
  // a live export keeps its lock until it closes.
  if (fd.open() && ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) fd.reset();
  return fd;
}

std::string folderOf(const std::string& path) {
  // A bare file name has an empty parent path, which could not be opened or leased as a folder.
  std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Moves one published item. Unless it is meant to replace a placeholder, it never
// replaces what another program put there since the destination check: that would be
// deleted again if a later rename of this commit failed.
Result<void> publish(const std::string& from, const std::string& to, bool replace) {
  if (!replace) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(renameError(from, to, errno));
    // The file system cannot refuse to replace; fall back to the plain rename.
  }
  return sys::renameInto(from, to);
}

}  // namespace

MediaExport::MediaExport(std::string output, fileaccess::Release release)
    : output_(std::move(output)), release_(std::move(release)) {}

// staging_ and release_ are exchanged for empty values because a plain move may leave the old
// content behind. The destructor of the moved-from object would then delete the folder and end the
// lease that now belong to this one.
MediaExport::MediaExport(MediaExport&& other) noexcept
    : args_(std::move(other.args_)),
      output_(std::move(other.output_)),
      staging_(std::exchange(other.staging_, {})),
      stagingLock_(std::move(other.stagingLock_)),
      release_(std::exchange(other.release_, {})),
      receipt_(std::move(other.receipt_)),
      copy_(other.copy_) {}

MediaExport& MediaExport::operator=(MediaExport&& other) noexcept {
  if (this != &other) {
    // Must come before the members are overwritten, or this object's own staging folder would stay
    // on disk and its lease would never end.
    close();
    args_ = std::move(other.args_);
    output_ = std::move(other.output_);
    staging_ = std::exchange(other.staging_, {});
    stagingLock_ = std::move(other.stagingLock_);
    release_ = std::exchange(other.release_, {});
    receipt_ = std::move(other.receipt_);
    copy_ = other.copy_;
  }
  return *this;
}

Result<bool> MediaExport::inspectDestination() const {
  bool placeholder = false;
  for (const char* suffix : kDestinationSuffixes) {
    std::string path = output_ + suffix;
    struct stat st {};
    // lstat does not follow links, so even a dangling symlink counts as an occupied destination.
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return std::unexpected(fileError("lstat", path, errno));
    }
    if (*suffix == '\0' && S_ISREG(st.st_mode) && st.st_size == 0) {
      placeholder = true;
      continue;
    }
    return failf("export destination already exists; choose a new filename: {}", path);
  }
  return placeholder;
}

Result<void> MediaExport::checkDestination() const {
  TRY(inspectDestination());
  return {};
}

Result<void> MediaExport::commit() {
  const std::string& staged = args_.back();
  if (!copy_) TRY_WITH(saveMediaReceipt(staged, receipt_), kEvidenceFailed);
  // Looks again because the destination may have been taken during the FFmpeg run. The answer also
  // decides whether the output's rename may replace.
  bool placeholder = TRY(inspectDestination());
  // The published output must survive a power loss once its name is visible.
  Fd stagedFile = TRY_WITH(sys::open(staged), kEvidenceFailed);
  TRY_WITH(sys::sync(stagedFile, staged), kEvidenceFailed);

  struct Move {
    std::string from, to;
    bool replace;
  };
  // The output goes last, so that whoever sees it appear finds its sidecar folder and record
  // already in place. Only the output can have a placeholder to replace.
  const Move moves[] = {{sidecarOf(staged), sidecarOf(output_), false},
                        {recordFileOf(staged), recordFileOf(output_), false},
                        {staged, output_, placeholder}};
  for (size_t i = 0; i < std::size(moves); ++i) {
    // A copied file may have had no records to bring.
    if (std::error_code ec; copy_ && !fs::exists(fs::symlink_status(moves[i].from, ec))) continue;
    if (auto moved = publish(moves[i].from, moves[i].to, moves[i].replace); !moved) {
      for (size_t done = 0; done < i; ++done) {
        std::error_code ignored;
        fs::remove_all(moves[done].to, ignored);
      }
      return std::unexpected(moved.error().wrap("publish export"));
    }
  }
  // Makes the renames durable; the export is published either way, so a folder that
  // cannot be synced is no failure of the commit.
  (void)sys::fsyncDir(folderOf(output_));
  return {};
}

void MediaExport::close() {
  // The emptied path makes a second call do nothing. The folder is deleted while the lock and the
  // lease are still held, so no sweep takes it up halfway and access to it has not yet ended.
  if (!staging_.empty()) {
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    staging_.clear();
  }
  stagingLock_.reset();
  // Emptied before it is called, so the lease ends once however often close runs.
  if (release_) std::exchange(release_, {})();
}

Result<void> runAndPublish(MediaExport& exported, const ChildJob& job) {
  TRY_VOID(runChildJob(job));
  return exported.commit();
}

Result<MediaExport> prepareMediaExport(const Args& args, fileaccess::MediaAccess& access,
                                       const std::stop_token& stop) {
  TRY_VOID(validateMediaOutput(args));
  const std::string& output = args.back();
  std::vector<size_t> inputs = fileInputPositions(args);

  // The output's folder is leased rather than the file, since the staging folder is created there.
  // Each input brings its sidecar and record paths because archiving reads them too: two file
  // inputs make seven paths.
  std::vector<std::string> leased{folderOf(output)};
  for (size_t position : inputs) {
    leased.insert(leased.end(), {args[position], sidecarOf(args[position]), recordFileOf(args[position])});
  }
  fileaccess::Release release =
      TRY_WITH(access.Acquire(leased),
               "export requires access to input evidence and the output folder; an exact-file selection is "
               "insufficient (no output written)");
  // From here every way out, failures included, ends the lease through the destructor.
  MediaExport exported(output, std::move(release));
  // Comes before the staging folder is created, so an occupied destination is refused without
  // touching the disk.
  TRY_VOID(exported.checkDestination());

  exported.staging_ = TRY_WITH(createUniqueDir(folderOf(output), kStagingPrefix),
                               "create export staging folder (no output written)");
  exported.stagingLock_ = lockFolder(exported.staging_, true);

  exported.args_ = args;
  std::string staged = exported.staging_ + "/" + fs::path(output).filename().string();
  // Must precede the archiving, which derives the sidecar folder from the last element. With the
  // original path there, the copies would land at the destination.
  exported.args_.back() = staged;
  TRY_WITH(archiveMediaInputs(exported.args_, exported.receipt_, stop), kEvidenceFailed);
  // sources[k] belongs to inputs[k] because archiving walks the same positions in the same order;
  // validation ensured that the replaced last element is not an input. In "-i a.mov -f lavfi -i
  // color out.mp4" only position 1 is rewritten, to source-1.mov in the staged sidecar folder, and
  // "color" stays.
  for (size_t k = 0; k < inputs.size(); ++k) {
    exported.args_[inputs[k]] = sidecarOf(staged) + "/" + exported.receipt_.sources[k].file;
  }
  return exported;
}

Result<MediaExport> prepareMediaCopy(const std::string& source, const std::string& destination,
                                     fileaccess::MediaAccess& access, const std::stop_token& stop) {
  fileaccess::Release release = TRY(access.Acquire(
      {folderOf(destination), source, sidecarOf(source), recordFileOf(source)}));
  MediaExport copied(destination, std::move(release));
  // Set so that commit keeps the copied record instead of writing the receipt, which stays
  // unfilled here.
  copied.copy_ = true;
  TRY_VOID(copied.checkDestination());
  copied.staging_ = TRY_WITH(createUniqueDir(folderOf(destination), kStagingPrefix), "create copy staging folder");
  copied.stagingLock_ = lockFolder(copied.staging_, true);
  std::string staged = copied.staging_ + "/" + fs::path(destination).filename().string();
  // No command is run for a copy; the list exists because commit takes the staged path from its
  // last element.
  copied.args_ = {staged};
  TRY_VOID(copyMediaEvidence(source, staged, stop));
  for (auto evidence : {recordFileOf, sidecarOf}) {
    // Looks at the link itself, so a symlink in place of a record is found and then refused by
    // copyMediaEvidence, not silently passed over.
    if (std::error_code ec; fs::exists(fs::symlink_status(evidence(source), ec))) {
      TRY_VOID(copyMediaEvidence(evidence(source), evidence(staged), stop));
    }
  }
  return copied;
}

std::vector<std::string> removeStaleStaging(const std::vector<std::string>& folders,
                                            std::chrono::system_clock::time_point startedAt) {
  std::vector<std::string> removed;
  const auto started = std::chrono::system_clock::to_time_t(startedAt);
  for (const auto& folder : folders) {
    std::error_code ec;
    // A folder that cannot be listed ends only its own loop; the sweep goes on with the next.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!isStagingName(name)) continue;
      std::string path = it->path().string();
      struct stat st {};
      // Times are compared in whole seconds and a tie keeps the folder: with a start at second
      // 100, one changed at 100 stays and one changed at 99 goes on to the lock test. A symlink
      // with a fitting name fails the directory test.
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
          st.st_mtime >= started) {
        continue;
      }
      // Held by a live export, ours or another instance's: not stale, however old.
      Fd lock = lockFolder(path, false);
      if (!lock.open()) continue;
      std::error_code ignored;
      fs::remove_all(path, ignored);
      // A folder that could be removed only in part is not reported.
      if (!ignored) removed.push_back(path);
    }
  }
  return removed;
}

}  // namespace kx::provenance
