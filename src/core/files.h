#pragma once
// File helpers that must never leave a half-written file or a guessable temporary name:
// atomic replacement, fresh uniquely named folders, the private per-user temporary
// folder, and copying with the digest taken in the same pass.

#include <sys/types.h>

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/fd.h"
#include "core/result.h"
#include "core/sys_error.h"

namespace kx {

// The path made absolute against the working folder and cleaned of ".", ".." and repeated
// or trailing separators, without consulting the file system about links.
std::string absoluteClean(const std::string& path);

// An open regular file and its size, opened for reading through sys::open's
// regular-file-only check, in the words of what the caller was doing ("read /p: not a
// regular file"). `followLinks` false refuses a symbolic link too.
struct RegularFile {
  Fd fd;
  size_t size = 0;
};
Result<RegularFile> openRegularFile(const std::string& path, std::string_view doing = "read", bool followLinks = true);

// An output path as a page call or a job names it, cleaned: it must be absolute (a relative
// one would land in whatever folder the process happened to start in) and end in
// `extension` (".srt"), in any case. `kind` names the file in the refusal: "a srt subtitle
// file must end in .srt: "/a/b.txt"".
Result<std::string> checkOutputPath(const std::string& path, std::string_view extension, std::string_view kind);

// A whole regular file, for the small ones (records, settings, data addresses) only: a
// file longer than `maxBytes` is refused by its size before anything is read, and again
// while reading should it grow meanwhile.
inline constexpr size_t kSmallFileLimit = 16u << 20;
Result<std::string> readFile(const std::string& path, size_t maxBytes = kSmallFileLimit);

// Creates a folder and its missing parents, each new one with `mode` (before the umask);
// an existing folder is fine. The one folder-creation path of the system.
Result<void> makeDirs(const std::string& path, mode_t mode);

// Replaces `path` with `bytes`: a temporary file in the same folder, flushed to disk,
// then renamed over the old one, so readers see the old content or the new, never a part.
// The file gets exactly `mode`.
Result<void> replaceFileAtomic(const std::string& path, std::string_view bytes, mode_t mode);

// Keeps the bytes of a record file that could not be read as "<path>.corrupt.<when>"
// (`mode`), before anything replaces the file: what a hand edit or a bug left there may be
// the user's only copy. Returns the copy's path.
Result<std::string> setAsideCorrupt(const std::string& path, std::string_view bytes, std::int64_t when, mode_t mode);

// Creates a new folder "<parent>/<prefix><random decimal digits>" with `mode`; never
// reuses an existing entry.
Result<std::string> createUniqueDir(const std::string& parent, std::string_view prefix, mode_t mode = 0700);

// TMPDIR, or "/tmp" when it is unset or empty.
std::string tempRoot();

// "<tempRoot>/kadrilux-<uid>", created 0700 on first use; left open to others by an
// earlier run, it is closed to 0700. When that name is a symbolic link, not a folder, or
// owned by another user (a shared /tmp lets anyone create it first), the run uses
// "$XDG_RUNTIME_DIR/kadrilux" instead, or else a fresh "<tempRoot>/kadrilux-<uid>-XXXXXX".
Result<std::string> privateTempDir();

// Copies the regular file `source` to `destination` (created or truncated, `mode` before
// the process's umask) and returns the SHA-256 of the bytes written, in lower-case hex.
// The digest comes from the very buffers handed to write(), so it describes the copy even
// when the source changes while it is copied. A source that is a symbolic link is not
// followed. A copy of a large file stops between two buffers, with "copy cancelled", once
// `stop` or the shutdown fires; the partial destination is left to the caller's clean-up.
Result<std::string> copyAndHash(const std::string& source, const std::string& destination, mode_t mode = 0666,
                                const std::stop_token& stop = {});

}  // namespace kx
