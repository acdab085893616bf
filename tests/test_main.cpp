// Test entry: every numeric result of the program is defined under
// flush-to-zero and denormals-are-zero, so the tests run under them too.
#include <gtest/gtest.h>

#include "prep/util/run_end.hpp"

int main(int argc, char** argv) {
  prep::set_float_environment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
