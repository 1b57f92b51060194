// Test programs start in a fresh system root of their own, so that no test
// touches the developer's root or another test's state.
#include <gtest/gtest.h>

#include <memory>

#include "testsupport/TempRoot.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto root = std::make_unique<kvttest::TempRoot>("proc");
  int rc = RUN_ALL_TESTS();
  root.reset();
  return rc;
}
