/*
 * Opens the system zlib at run time, calls a function bound by name, and pins the error texts for
 * a missing function and a missing library.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/shared_library.h"

namespace kx {
namespace {

TEST(SharedLibrary, FindsAFunctionAndNamesWhatIsMissing) {
  auto zlib = SharedLibrary::open("libz.so.1");
  ASSERT_TRUE(zlib) << zlib.error().message;
  const char* (*version)() = nullptr;
  ASSERT_TRUE(zlib->bind("zlibVersion", version));
  // This holds where the loaded library has the same version as the header compiled against.
  EXPECT_STREQ(version(), ZLIB_VERSION);

  void (*nothing)() = nullptr;
  auto unbound = zlib->bind("no_such_function", nothing);
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error().message, "libz.so.1 has no no_such_function");
  // A failed bind must leave the caller's pointer as it was, here null.
  EXPECT_EQ(nothing, nullptr);

  auto absent = SharedLibrary::open("libkadrilux-absent.so.7");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message,
            "libkadrilux-absent.so.7: cannot open shared object file: No such file or directory");
}

}  // namespace
}  // namespace kx
