/*
 * Pins down prep::trunc_i32: fractions drop toward zero, while NaN and too large values give
 * INT32_MIN.
 */
#include <gtest/gtest.h>

#include "prep/util/numeric.hpp"

TEST(Numeric, TruncationIsDefinedForEveryInput) {
  EXPECT_EQ(prep::trunc_i32(7.5f), 7);
  EXPECT_EQ(prep::trunc_i32(-7.5f), -7);
  EXPECT_EQ(prep::trunc_i32(3e9f), INT32_MIN);
  EXPECT_EQ(prep::trunc_i32(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
}
