#pragma once
// How a failed system call reads in this system's messages: "<op> <path>: <reason>", with
// the system's reason in the lower case of the rest of the message.

#include <string>
#include <string_view>

#include "core/result.h"

namespace kx {

// strerror's phrase with its first letter lowered ("no such file or directory").
std::string errnoPhrase(int err);

// "<op> <path>: <reason>" ("open /a/b: no such file or directory").
Error fileError(std::string_view op, const std::string& path, int err);
// "rename <from> <to>: <reason>".
Error renameError(const std::string& from, const std::string& to, int err);

}  // namespace kx
