/*
 * Gives tests scratch folders and a way to read back standard error, both undone by their
 * destructors.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kx::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kadrilux-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

CapturedStderr::CapturedStderr() {
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  file_ = std::tmpfile();
  dup2(fileno(file_), STDERR_FILENO);
}

std::string CapturedStderr::finish() {
  // A second call gets an empty string, so the destructor may follow an explicit finish().
  if (done_) return {};
  done_ = true;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  // The duplicated descriptor shares its offset with file_, which the captured writes left at the
  // end.
  std::rewind(file_);
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, file_)) text.append(buf, n);
  std::fclose(file_);
  return text;
}

CapturedStderr::~CapturedStderr() { finish(); }

}  // namespace kx::test
