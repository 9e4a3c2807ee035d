/*
 * Words failed system calls from an errno the caller passes in, which must be read before another
 * call can change it.
 */
#include "core/sys_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/text.h"

namespace kx {

std::string errnoPhrase(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

Error fileError(std::string_view op, const std::string& path, int err) {
  // Only ENOENT becomes notFound, so a caller can tell a missing file from other failures.
  return Error{fmt::format("{} {}: {}", op, echoed(path), errnoPhrase(err)),
               err == ENOENT ? ErrorCode::notFound : ErrorCode::other};
}

Error renameError(const std::string& from, const std::string& to, int err) {
  return Error{fmt::format("rename {} {}: {}", echoed(from), echoed(to), errnoPhrase(err))};
}

}  // namespace kx
