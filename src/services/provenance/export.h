#pragma once
// Export staging: FFmpeg writes into a private folder beside the destination, and the
// output appears at its path only once it is complete and its record and archived inputs
// sit beside it. A runner uses it like this:
//
//   auto exported = TRY(prepareMediaExport(args, access));   // checks, leases, archives
//   TRY_VOID(runAndPublish(exported, job));                  // ffmpeg on the copies, then
//                                                            // the record, then publish
//   // leaving scope (or exported.close()) removes the staging folder and ends the lease
//
// Nothing is created at the destination unless commit succeeds, and a process killed at
// any point leaves the destination path absent or untouched (at worst a
// ".kadrilux-export-*" folder remains beside it; the app sweeps those at its next start,
// removeStaleStaging). Staging sits in the destination's own folder, so publishing is a
// rename and the video is never copied. The staged output is flushed to disk before it is
// published, and every rename refuses to replace (RENAME_NOREPLACE) unless the
// destination was an empty placeholder: an item that appeared after the last check is
// never replaced, and so never deleted by the roll-back of a later failing rename.
//
// The other parts: args.h (how an argument list is read, and the provenance entry),
// evidence.h (the archived inputs and their record chain), receipt.h (the record itself),
// generated_output.h (the store of what web services return).

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "core/child_job.h"
#include "core/fd.h"
#include "core/result.h"
#include "services/fileaccess/manager.h"
#include "services/provenance/args.h"
#include "services/provenance/receipt.h"

namespace kx::provenance {

class MediaExport {
 public:
  MediaExport(MediaExport&& other) noexcept;
  MediaExport& operator=(MediaExport&& other) noexcept;
  MediaExport(const MediaExport&) = delete;
  MediaExport& operator=(const MediaExport&) = delete;
  ~MediaExport() { close(); }

  // The list to run FFmpeg with: file inputs point at their archived copies, the last
  // element is the staged output inside the staging folder.
  [[nodiscard]] const Args& args() const { return args_; }
  [[nodiscard]] const std::string& output() const { return output_; }
  [[nodiscard]] const std::string& staging() const { return staging_; }
  [[nodiscard]] const MediaReceipt& receipt() const { return receipt_; }

  // Refuses an occupied destination: the output (unless an empty regular file, a
  // placeholder a save dialog may leave), its sidecar folder or its record file.
  [[nodiscard]] Result<void> checkDestination() const;

  // Writes the staged output's record (a copy brings its own) and moves sidecar folder,
  // record file and last the output into place; what this call had already moved is
  // removed again on failure.
  Result<void> commit();

  // Removes the staging folder with everything in it and ends the lease. Safe to call
  // more than once; the destructor calls it.
  void close();

 private:
  friend Result<MediaExport> prepareMediaExport(const Args& args, fileaccess::MediaAccess& access,
                                                const std::stop_token& stop);
  friend Result<MediaExport> prepareMediaCopy(const std::string& source, const std::string& destination,
                                              fileaccess::MediaAccess& access, const std::stop_token& stop);
  MediaExport(std::string output, fileaccess::Release release);

  // Whether an empty placeholder occupies the output path.
  [[nodiscard]] Result<bool> inspectDestination() const;

  Args args_;
  std::string output_;
  std::string staging_;
  // An exclusive lock on the staging folder for as long as it exists, so a start-up sweep
  // (of this or another instance) can tell a live staging folder from a dead run's.
  Fd stagingLock_;
  fileaccess::Release release_;
  MediaReceipt receipt_;
  bool copy_ = false;  // the staged items are copies of a published file's, record included
};

// Runs `job`, whose command line is built around exported.args() (taggedCommandLine), and
// publishes the output once the child succeeded; a run that fails or is cancelled
// publishes nothing.
Result<void> runAndPublish(MediaExport& exported, const ChildJob& job);

// Validates the list, leases what it touches, checks the destination, creates the staging
// folder, archives the inputs and rewrites the list to use the copies. The archiving stops
// when `stop` or the shutdown fires, and the staging folder goes with the failed export.
Result<MediaExport> prepareMediaExport(const Args& args, fileaccess::MediaAccess& access,
                                       const std::stop_token& stop = {});

// A published file copied to `destination` with its record file and sidecar folder, the
// same way an export is published: staged beside the destination, which must be free
// like an export's, and moved into place only once every copy is complete. A file
// without records is copied alone.
Result<MediaExport> prepareMediaCopy(const std::string& source, const std::string& destination,
                                     fileaccess::MediaAccess& access, const std::stop_token& stop = {});

// A run killed outright (or ended past its shutdown grace) leaves its staging folder
// beside the destination. This removes, in each of `folders`, the entries named
// ".kadrilux-export-" and digits that are folders owned by this user, last changed before
// `startedAt`, and locked by no live export. Returns the paths removed.
std::vector<std::string> removeStaleStaging(const std::vector<std::string>& folders,
                                            std::chrono::system_clock::time_point startedAt);

}  // namespace kx::provenance
