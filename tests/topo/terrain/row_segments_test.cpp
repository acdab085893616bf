// The placement of sub-rows by straight lines: the codes must be those of
// the scalar placement for every column, and the bound must hold between
// the lines and the computed box coordinates of every subpoint.
#include "prep/topo/terrain/row_segments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "prep/topo/geometry.hpp"
#include "prep/util/elementary.hpp"
#include "topo/terrain/test_grid.hpp"

namespace prep {
namespace {

struct RowCase {
  const char* name;
  test::TestGrid grid;
  float awlo, alt0d;  // the tile part's west and north edges, degrees
  std::int32_t ncol, nrow;
  bool some_outside;  // the tile part reaches beyond the grid
};

const RowCase kCases[] = {
    {"inside_45N", test::rotated_grid(45.0f, 12.0f, 41, 61, 0.02f, 0.02f), 11.6f, 45.3f, 900, 700,
     false},
    {"fine_30N", test::rotated_grid(30.0f, 100.0f, 101, 161, 0.005f, 0.005f), 99.7f, 30.3f, 700,
     700, false},
    {"coarse_50S", test::rotated_grid(-50.0f, -70.0f, 31, 41, 0.1f, 0.1f), -71.0f, -49.0f, 2400,
     2400, false},
    // Rotated latitudes up to 40 degrees, where the arcsine takes its other way.
    {"far_from_the_rotated_equator", test::rotated_grid(0.0f, 0.0f, 31, 161, 0.1f, 0.5f), -1.0f,
     40.0f, 2400, 6000, false},
    {"partly_outside", test::rotated_grid(45.0f, 12.0f, 9, 15, 0.02f, 0.02f), 11.9f, 45.2f, 700,
     420, true},
    // The west edge of a grid 3000 boxes wide: x1 small, im1 large, so the
    // roundings of y2 weigh most in the bound.
    {"west_edge_of_a_wide_grid", test::rotated_grid(10.0f, 20.0f, 3000, 101, 0.02f, 0.02f), -40.4f,
     5.2f, 900, 500, false},
    // A centre just west of 180 degrees and a tile just east of it: rlm
    // near -2 pi.
    {"across_the_date_line_35S", test::rotated_grid(-35.0f, 179.9f, 41, 61, 0.02f, 0.02f), -179.98f,
     -34.8f, 600, 400, false},
    // The finest steps, on sub-rows on both sides of 60 degrees south.
    {"fine_steps_across_60S", test::rotated_grid(-60.0f, 30.0f, 201, 301, 0.001f, 0.001f), 29.9f,
     -59.88f, 400, 500, false},
    // One-degree steps; the rows run from rotated latitudes where the
    // arcsine argument is beyond the plan's limit of 0.9 to within it.
    {"coarse_steps_across_the_latitude_limit", test::rotated_grid(0.0f, 0.0f, 5, 141, 1.0f, 1.0f),
     -2.0f, 64.4f, 2400, 1200, false},
    // A centre near the pole.
    {"centre_at_85N", test::rotated_grid(85.0f, -100.0f, 21, 31, 0.1f, 0.1f), -101.0f, 85.5f, 2400,
     1200, false},
};

// Fills the tables of the tile columns as the placement does.
void column_tables(const RowCase& c, const PqkSetup& s, std::int32_t ncol, SubColumnTables& t) {
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  t.acquire(ncol);
  for (std::int32_t i = 1; i <= ncol; ++i) {
    const float tlon = c.awlo + real(2 * i - 1) * r30sh;
    t.of(SubColumn::west).rlm.data()[i - 1] = tlon * kDtr - s.tlm0;
    t.of(SubColumn::east).rlm.data()[i - 1] = (tlon + r30sh) * kDtr - s.tlm0;
  }
  complete_sub_column_tables(t);
}

constexpr SubColumn kSubColumns[] = {SubColumn::west, SubColumn::east};

float row_latitude(const RowCase& c, std::int32_t r) {
  return (c.alt0d - real(2 * r - 1) * (1.0f / 2400.0f)) * kDtr;
}

class AlongRow : public testing::TestWithParam<RowCase> {};

TEST_P(AlongRow, GivesTheCodesOfTheScalarPlacement) {
  const RowCase& c = GetParam();
  test::set_shared_grid(c.grid);
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  SubColumnTables t;
  column_tables(c, s, c.ncol, t);
  ASSERT_TRUE(t.interleaved);
  std::int32_t kinds[3] = {};
  std::int64_t inside = 0;
  for (std::int32_t r = 1; r <= c.nrow; r += 97) {
    const SubRowRotation rot = sub_row_rotation(s, row_latitude(c, r));
    PlanScratch scratch;
    const RowPlan plan = plan_sub_row(s, rot, t, grid_const.imjm, scratch);
    for (std::int32_t j = 0; j < plan.nseg; ++j) ++kinds[static_cast<int>(plan.seg[j].kind)];
    for (const SubColumn k : kSubColumns) {
      const ColumnTable& table = t.of(k);
      std::vector<std::uint32_t> want(c.ncol);
      for (std::int32_t i = 0; i < c.ncol; ++i) {
        want[i] = subpoint_code(s, rot, table.sin.data()[i], table.cos.data()[i], grid_const.imjm);
        inside += want[i] < kBadBox;
      }
      for (const CodeKernel kernel : {CodeKernel::portable, CodeKernel::avx2}) {
        if (!code_kernel_available(kernel)) continue;  // reported as a skip at the end
        std::vector<std::uint32_t> got(table.rlm.size());
        CodeScratch codes;
        const bool bad = subpoint_codes_along_with(kernel, s, rot, t, plan, k, grid_const.imjm,
                                                   got.data(), codes, scratch);
        EXPECT_FALSE(bad);
        got.resize(c.ncol);
        ASSERT_EQ(got, want) << "kernel " << static_cast<int>(kernel) << ", row " << r
                             << ", sub-column " << static_cast<int>(k);
      }
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(kinds[static_cast<int>(SegmentKind::interior)], 0);
  if (c.some_outside) {
    EXPECT_GT(kinds[static_cast<int>(SegmentKind::outside)], 0);
    EXPECT_GT(kinds[static_cast<int>(SegmentKind::general)], 0);
  }
  if (!code_kernel_available(CodeKernel::avx2)) {
    GTEST_SKIP() << "no AVX2 kernel (no AVX2 on this processor, or not x86-64): not checked";
  }
}

// The computed 4 x2 and 4 y2 of every subpoint of an interior segment lie
// within thr4 of the segment's lines, evaluated as the kernel does.
TEST_P(AlongRow, BoundHoldsForEverySubpointOfAnInteriorSegment) {
  const RowCase& c = GetParam();
  test::set_shared_grid(c.grid);
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  SubColumnTables t;
  column_tables(c, s, c.ncol, t);
  double worst = 0;  // largest distance from the line, in units of the bound
  std::int64_t checked = 0;
  for (std::int32_t r = 1; r <= c.nrow; r += 13) {
    const SubRowRotation rot = sub_row_rotation(s, row_latitude(c, r));
    PlanScratch plan;
    const RowPlan p = plan_sub_row(s, rot, t, grid_const.imjm, plan);
    for (std::int32_t j = 0; j < p.nseg; ++j) {
      const SegmentPlan& g = p.seg[j];
      if (g.kind != SegmentKind::interior) continue;
      for (std::int32_t i = j * kSegment; i < std::min((j + 1) * kSegment, c.ncol); ++i) {
        for (const SubColumn k : kSubColumns) {
          const ColumnTable& table = t.of(k);
          const float cc = rot.cosaph * table.cos.data()[i];
          const float alm =
              atan2_32(rot.cosaph * table.sin.data()[i], rot.sinaph_stph0 + cc * s.ctph0);
          const float aph = asin32(rot.sinaph_ctph0 - s.stph0 * cc);
          // pqk_box's steps.
          const float x1 = (alm - s.wb) * s.rdlm;
          const float y1 = (aph - s.sb) * s.rdph + 1.0f;
          const float x2 = (y1 + x1) * 0.5f;
          const float y2 = (y1 - x1) * 0.5f + real(s.im1);
          const float du = table.rlm.data()[i] - g.rlm0;
          const float lx = g.x4 + du * g.sx4;
          const float ly = g.y4 + du * g.sy4;
          const double off = std::max(std::fabs(4.0 * x2 - lx), std::fabs(4.0 * y2 - ly));
          worst = std::max(worst, off / p.thr4);
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_LT(worst, 1.0);
  // The bound is not so wide that the lines would decide little.
  EXPECT_GT(worst, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Grids, AlongRow, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RowCase>& i) { return i.param.name; });

// Rows shorter than a segment, or ending in a part of one, down to a single
// column.
TEST(AlongShortRow, GivesTheCodesOfTheScalarPlacement) {
  const RowCase& c = kCases[0];
  test::set_shared_grid(c.grid);
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  const SubRowRotation rot = sub_row_rotation(s, row_latitude(c, 300));
  for (const std::int32_t n : {1, 2, 3, 17, 63, 64, 65, 130}) {
    SubColumnTables t;
    column_tables(c, s, n, t);
    PlanScratch scratch;
    const RowPlan plan = plan_sub_row(s, rot, t, grid_const.imjm, scratch);
    EXPECT_EQ(plan.seg[0].kind, SegmentKind::interior) << "n " << n;
    for (const SubColumn k : kSubColumns) {
      const ColumnTable& table = t.of(k);
      std::vector<std::uint32_t> got(table.rlm.size());
      CodeScratch codes;
      subpoint_codes_along(s, rot, t, plan, k, grid_const.imjm, got.data(), codes, scratch);
      for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i],
                  subpoint_code(s, rot, table.sin.data()[i], table.cos.data()[i], grid_const.imjm))
            << "n " << n << ", column " << i << ", sub-column " << static_cast<int>(k);
      }
    }
  }
}

// Sub-columns that do not interleave (here two western ones swapped) leave
// every segment to the subpoint-by-subpoint placement.
TEST(AlongRow, SubColumnsOutOfOrderArePlacedSubpointBySubpoint) {
  const RowCase& c = kCases[0];
  test::set_shared_grid(c.grid);
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  SubColumnTables t;
  column_tables(c, s, 300, t);
  float* const west = t.of(SubColumn::west).rlm.data();
  std::swap(west[100], west[101]);
  complete_sub_column_tables(t);
  EXPECT_FALSE(t.interleaved);
  PlanScratch scratch;
  const RowPlan p =
      plan_sub_row(s, sub_row_rotation(s, row_latitude(c, 300)), t, grid_const.imjm, scratch);
  for (std::int32_t j = 0; j < p.nseg; ++j) EXPECT_EQ(p.seg[j].kind, SegmentKind::general);
}

// Near 60 degrees a sub-row has one sub-column, the eastern one, yet its
// plan rotates western segment ends too, points that the placement never
// forms. Here one lies on the rotated pole of a grid centred at 30N, where
// the rounded arcsine argument passes 1: the plan must leave that end out
// without raising the invalid flag, which the run reports at its end.
TEST(AlongRow, UnplacedEndBeyondTheRotatedPoleRaisesNoFlag) {
  test::set_shared_grid(test::rotated_grid(30.0f, 0.0f, 41, 61, 0.02f, 0.02f));
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  const SubRowRotation rot = sub_row_rotation(s, 60.000145f * kDtr);
  const float pole = 180.0f * kDtr;
  ASSERT_GT(rot.sinaph_ctph0 - s.stph0 * (rot.cosaph * cos32(pole)), 1.0f);
  SubColumnTables t;
  t.acquire(2);
  t.of(SubColumn::west).rlm.data()[0] = pole;
  t.of(SubColumn::east).rlm.data()[0] = pole + 1e-5f;
  t.of(SubColumn::west).rlm.data()[1] = pole + 2e-5f;
  t.of(SubColumn::east).rlm.data()[1] = pole + 3e-5f;
  complete_sub_column_tables(t);
  PlanScratch scratch;
  std::feclearexcept(FE_ALL_EXCEPT);
  const RowPlan plan = plan_sub_row(s, rot, t, grid_const.imjm, scratch);
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO | FE_UNDERFLOW));
  EXPECT_EQ(plan.seg[0].kind, SegmentKind::general);
}

}  // namespace
}  // namespace prep
