#pragma once
// A shared library opened by its name when first needed instead of linked at start: for a
// library that pulls in many others and that most runs never call (see its users). It is
// never closed; the process keeps what it loaded until it ends.

#include <string>

#include "core/result.h"

namespace kx {

class SharedLibrary {
 public:
  // Fails with the dynamic loader's words, e.g. "libcurl.so.4: cannot open shared object
  // file: No such file or directory".
  static Result<SharedLibrary> open(const std::string& soname);

  // Sets `into` to the function named `symbol`, found in the library or in one it depends on.
  template <typename Function>
  Result<void> bind(const char* symbol, Function& into) const {
    void* found = find(symbol);
    if (!found) return failf("{} has no {}", soname_, symbol);
    into = reinterpret_cast<Function>(found);
    return {};
  }

 private:
  SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  [[nodiscard]] void* find(const char* symbol) const;

  void* handle_;
  std::string soname_;
};

}  // namespace kx
