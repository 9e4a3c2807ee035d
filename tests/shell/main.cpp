#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery at build time) needs no display.
  if (!::testing::GTEST_FLAG(list_tests) && !gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "display tests need a display (DISPLAY); make test starts Xvfb\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
