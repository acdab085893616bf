/*
 * Tests the check that decides whether a grid can be used, at two levels. The table test passes
 * records straight to `grid_fault` and compares the whole returned text, which is empty for a
 * usable grid. The `CheckGrid` tests copy the same kind of grid into the shared records, which
 * `check_grid` reads because it takes no arguments, and look at the log and at the `RunEnd` it
 * throws. Both start from `usable_grid` and spoil chosen members, so the refusal comes from the
 * change alone.
 */
#include "prep/topo/grid_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "prep/util/run_end.hpp"
#include "support/log_capture.hpp"

namespace prep {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Grid {
  ModelGrids m;
  GridConst g;
};

// An 11 x 11 grid of 0.02 degree steps at 45 N 12 E, with the boundaries the
// configuration reader derives.
Grid usable_grid() {
  Grid r;
  r.m.tph0d = 45.0f;
  r.m.tlm0d = 12.0f;
  r.m.dlmd = 0.02f;
  r.m.dphd = 0.02f;
  r.g.im = 11;
  r.g.jm = 11;
  // The boundaries follow from the members above: -(11 - 1) * 0.02 = -0.2 and (11 - 1) / -2 * 0.02
  // = -0.1. They are stored, not recomputed, so a case that changes `im`, `jm` or a step keeps
  // these values.
  r.m.wbd = -0.2f;
  r.m.sbd = -0.1f;
  return r;
}

// `change` is a plain function pointer, so the lambdas in the table must not capture.
struct Case {
  const char* what;
  void (*change)(Grid&);
  const char* fault;  // empty: usable
};

TEST(GridFault, NamesTheFirstFailingKeyItsValueAndTheAcceptedRange) {
  // The limits are tested on both sides: 2 * 134217727 = 268435454 passes, while 5 * 53687091 is
  // one more and fails. The 2147483647 squared case needs a product wider than 32 bits. Literals
  // such as 89.99999f and 360.000033f round to the floats next to 90 and 360.
  const Case cases[] = {
      {"usable", [](Grid&) {}, ""},
      // Limits that are still usable.
      {"one point", [](Grid& r) { r.g.im = r.g.jm = 1; }, ""},
      {"im * jm at the record limit", [](Grid& r) { r.g.im = 2, r.g.jm = 134217727; }, ""},
      {"centre just off the poles", [](Grid& r) { r.m.tph0d = 89.99999f; }, ""},
      {"centre longitude 360", [](Grid& r) { r.m.tlm0d = 360.0f; }, ""},
      {"centre longitude -360", [](Grid& r) { r.m.tlm0d = -360.0f; }, ""},
      {"wbd -180", [](Grid& r) { r.m.wbd = -180.0f; }, ""},
      {"sbd just above -90", [](Grid& r) { r.m.sbd = -89.99999f; }, ""},
      {"tiny steps", [](Grid& r) { r.m.dlmd = r.m.dphd = 1e-30f; }, ""},

      {"im 0", [](Grid& r) { r.g.im = 0; }, "im = 0 (needs 1 or more)"},
      {"im negative", [](Grid& r) { r.g.im = std::numeric_limits<std::int32_t>::min(); },
       "im = -2147483648 (needs 1 or more)"},
      {"jm 0", [](Grid& r) { r.g.jm = 0; }, "jm = 0 (needs 1 or more)"},
      {"im * jm one past the record limit", [](Grid& r) { r.g.im = 5, r.g.jm = 53687091; },
       "im * jm = 268435455 (needs 268435454 or less, the terrain file's record limit)"},
      {"im * jm past 32 bits", [](Grid& r) { r.g.im = r.g.jm = 2147483647; },
       "im * jm = 4611686014132420609 (needs 268435454 or less, the terrain file's record limit)"},
      {"dlmd 0", [](Grid& r) { r.m.dlmd = 0.0f; }, "dlmd = 0 (needs a finite number above 0)"},
      {"dlmd -0", [](Grid& r) { r.m.dlmd = -0.0f; }, "dlmd = -0 (needs a finite number above 0)"},
      {"dlmd negative", [](Grid& r) { r.m.dlmd = -1.0f; },
       "dlmd = -1 (needs a finite number above 0)"},
      {"dlmd infinite", [](Grid& r) { r.m.dlmd = kInf; },
       "dlmd = Infinity (needs a finite number above 0)"},
      {"dphd NaN", [](Grid& r) { r.m.dphd = kNaN; }, "dphd = NaN (needs a finite number above 0)"},
      {"tph0d 90", [](Grid& r) { r.m.tph0d = 90.0f; },
       "tph0d = 90 (needs a finite number above -90 and below 90)"},
      {"tph0d -90", [](Grid& r) { r.m.tph0d = -90.0f; },
       "tph0d = -90 (needs a finite number above -90 and below 90)"},
      {"tph0d NaN", [](Grid& r) { r.m.tph0d = kNaN; },
       "tph0d = NaN (needs a finite number above -90 and below 90)"},
      {"tlm0d past 360", [](Grid& r) { r.m.tlm0d = 360.000033f; },
       "tlm0d = 360.00003 (needs a finite number from -360 to 360)"},
      {"tlm0d -infinite", [](Grid& r) { r.m.tlm0d = -kInf; },
       "tlm0d = -Infinity (needs a finite number from -360 to 360)"},
      {"wbd below -180", [](Grid& r) { r.m.wbd = -180.000022f; },
       "wbd = -180.00002 (needs -180 or more, so that the rotated longitudes span at most 360 "
       "degrees)"},
      {"sbd -90", [](Grid& r) { r.m.sbd = -90.0f; },
       "sbd = -90 (needs a number above -90, so that the rotated latitudes reach no pole)"},
      // The first failing key in the fixed order is named.
      {"everything wrong",
       [](Grid& r) {
         r.g.im = 0;
         r.g.jm = 0;
         r.m.dlmd = r.m.dphd = 0.0f;
         r.m.tph0d = 1000.0f;
       },
       "im = 0 (needs 1 or more)"},
      {"steps and centre wrong",
       [](Grid& r) {
         // `dlmd` stays valid here, so the expected text shows that `dphd` is tested before the
         // centre latitude.
         r.m.dphd = 0.0f;
         r.m.tph0d = 1000.0f;
       },
       "dphd = 0 (needs a finite number above 0)"},
  };
  for (const Case& c : cases) {
    // A fresh grid for each case keeps one change from leaking into the next.
    Grid r = usable_grid();
    c.change(r);
    const std::string want = *c.fault == '\0' ? "" : std::string("grid not usable: ") + c.fault;
    EXPECT_EQ(grid_fault(r.m, r.g), want) << c.what;
  }
}

// The records are global, so they are reset on both sides of a test; otherwise a refused grid
// could reach a later one.
class CheckGrid : public testing::Test {
 protected:
  void SetUp() override { reset_shared_records(); }
  void TearDown() override { reset_shared_records(); }
};

TEST_F(CheckGrid, AUsableGridGoesOnWithoutALogLine) {
  const Grid r = usable_grid();
  model_grids = r.m;
  grid_const = r.g;
  test::LogCapture log;
  check_grid();
  EXPECT_EQ(log.text(), "");
}

TEST_F(CheckGrid, ARefusedGridEndsWithStatus1AfterItsLine) {
  Grid r = usable_grid();
  r.g.jm = -3;
  model_grids = r.m;
  grid_const = r.g;
  test::LogCapture log;
  // Status -1 is a marker: if `check_grid` returned without throwing, the status comparison below
  // would fail.
  RunEnd end{-1, {}};
  try {
    check_grid();
  } catch (const RunEnd& e) {
    end = e;
  }
  EXPECT_EQ(end.status, kExitFailure);
  // The logged line adds a leading blank and a newline to the text of `grid_fault`, and the
  // exception's report must repeat it exactly.
  EXPECT_EQ(log.text(), " grid not usable: jm = -3 (needs 1 or more)\n");
  EXPECT_EQ(end.report, log.text());
}

}  // namespace
}  // namespace prep
