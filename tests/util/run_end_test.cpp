#include "prep/util/run_end.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace prep {
namespace {

// One warning line per raised flag, always in the order invalid,
// divide-by-zero, overflow, underflow, inexact, whatever order they were
// raised in.
TEST(FloatFlagWarnings, OneLinePerRaisedFlagInFixedOrder) {
  struct Case {
    const char* what;
    int flags;
    const char* lines;
  };
  const Case cases[] = {
      {"none", 0, ""},
      {"inexact only", FE_INEXACT, "Warning: ieee_inexact is signaling\n"},
      {"underflow and invalid", FE_UNDERFLOW | FE_INVALID,
       "Warning: ieee_invalid is signaling\n"
       "Warning: ieee_underflow is signaling\n"},
      {"all five", FE_INEXACT | FE_UNDERFLOW | FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID,
       "Warning: ieee_invalid is signaling\n"
       "Warning: ieee_divide_by_zero is signaling\n"
       "Warning: ieee_overflow is signaling\n"
       "Warning: ieee_underflow is signaling\n"
       "Warning: ieee_inexact is signaling\n"},
  };
  for (const Case& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    if (c.flags != 0) std::feraiseexcept(c.flags);
    const std::string lines = float_flag_warnings();
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

}  // namespace
}  // namespace prep
