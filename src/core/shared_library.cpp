/*
 * Loads a library and looks up its symbols; RTLD_NOW makes an unresolvable function fail in open,
 * not at its first call.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

namespace kx {

Result<SharedLibrary> SharedLibrary::open(const std::string& soname) {
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(::dlerror());
  return SharedLibrary(handle, soname);
}

void* SharedLibrary::find(const char* symbol) const { return ::dlsym(handle_, symbol); }

}  // namespace kx
