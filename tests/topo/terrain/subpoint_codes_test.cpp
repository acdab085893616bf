// The batched placement against pqk_new subpoint by subpoint: every code,
// count and sum must have the same bits.
#include "prep/topo/terrain/subpoint_codes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "prep/topo/geometry.hpp"
#include "prep/topo/terrain/placement.hpp"
#include "prep/util/elementary.hpp"
#include "support/log_capture.hpp"
#include "topo/terrain/test_grid.hpp"

namespace prep {
namespace {

struct GridCase {
  const char* name;
  test::TestGrid grid;
  float awlo, alt0d;  // the tile's west and north edges, degrees
  std::int32_t nrow, ncol;
  GridWindow win;  // its latitude band decides the rows
};

const GridWindow kAll{-90.0f, -360.0f, 90.0f, 360.0f};

// Tiles of a few hundred cells placed on grids that exercise the paths of
// the batched placement.
const GridCase kCases[] = {
    // A rotated grid that the tile overlaps on its east side, so that many
    // subpoints fall outside every box.
    {"rotated_45N_partly_outside", test::rotated_grid(45.0f, 12.0f, 9, 15, 0.02f, 0.02f), 12.05f,
     45.2f, 420, 260, kAll},
    // Sub-rows on both sides of 60 degrees: one, two or three subpoints per cell.
    {"across_60N", test::rotated_grid(60.0f, 5.0f, 7, 9, 0.02f, 0.02f), 4.9f, 60.12f, 300, 240,
     kAll},
    // Boxes so large that the sums pass 2^24 and round.
    {"sums_past_2_24", test::rotated_grid(10.0f, 20.0f, 3, 3, 0.4f, 0.4f), 19.8f, 10.2f, 360, 420,
     kAll},
    // Rotated latitudes beyond 30 degrees, where the arcsine takes its second way.
    {"far_from_the_rotated_equator", test::rotated_grid(20.0f, 0.0f, 5, 81, 0.3f, 1.0f), -0.1f,
     52.1f, 300, 240, kAll},
    // A band that keeps only part of the rows.
    {"window_band",
     test::rotated_grid(-30.0f, -60.0f, 11, 21, 0.01f, 0.01f),
     -60.05f,
     -29.95f,
     240,
     200,
     {-30.02f, -360.0f, -29.98f, 360.0f}},
};

Array<std::int16_t> varied_heights(std::int32_t ncol, std::int32_t nrow) {
  Array<std::int16_t> iht(ncol, nrow);
  for (std::int32_t r = 1; r <= nrow; ++r) {
    for (std::int32_t i = 1; i <= ncol; ++i) {
      iht(i, r) = static_cast<std::int16_t>((i * 37 + r * r * 11) % 9000 + 21000);
    }
  }
  return iht;
}

// The placement written out subpoint by subpoint, as its rules read.
void place_by_subpoint(const Array<std::int16_t>& iht, const CurrentTile& t, const GridWindow& w,
                       BoxSums& sums) {
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  const float rtsubh = r30sh / 2.0f;
  const std::int32_t msq[2][2] = {{4, 2}, {1, 3}};
  for (std::int32_t nrrd = 1; nrrd <= t.nlat; ++nrrd) {
    const float tlat = t.alt0d - real(2 * nrrd - 1) * r30sh;
    if (tlat > w.apmx || tlat < w.apmn) continue;
    for (std::int32_t i = t.nlo1; i <= t.nlo2; ++i) {
      const float tlon = t.awlo + real(2 * i - 1) * r30sh;
      const float height = static_cast<float>(iht(i, nrrd));
      for (std::int32_t jtsubh = 1; jtsubh <= 2; ++jtsubh) {
        const float tslat = tlat + real(2 * jtsubh - 2) * rtsubh;
        const std::int32_t ntsubi = 2 - trunc_i32(2.0f * (1.0f - cos32(tslat * kDtr)));
        const float rtsubi = r30sh / real(ntsubi);
        for (std::int32_t itsubi = 1; itsubi <= ntsubi; ++itsubi) {
          float alm = (tlon + real(2 * itsubi - ntsubi) * rtsubi) * kDtr;
          float aph = tslat * kDtr;
          bool inside = false;
          float p = 0, q = 0;
          std::int32_t k = 0;
          pqk_new(alm, aph, inside, p, q, k);
          if (!inside) continue;
          const std::int32_t issb = trunc_i32(4.0f * p) + 1;
          const std::int32_t jssb = trunc_i32(4.0f * q) + 1;
          const std::int32_t kqsb = msq[trunc_i32(p + p)][trunc_i32(q + q)];
          sums.hsb(k, kqsb) = height + sums.hsb(k, kqsb);
          sums.ndb(k, kqsb) = sums.ndb(k, kqsb) + 1;
          sums.hssb(issb, jssb, k) = height + sums.hssb(issb, jssb, k);
          sums.ndsb(issb, jssb, k) = sums.ndsb(issb, jssb, k) + 1;
        }
      }
    }
  }
}

template <class T>
bool same_bits(const Array<T>& a, const Array<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

class Batched : public testing::TestWithParam<GridCase> {};

TEST_P(Batched, PlacementGivesTheSumsOfPqkNewSubpointBySubpoint) {
  const GridCase& c = GetParam();
  test::set_shared_grid(c.grid);
  const Array<std::int16_t> iht = varied_heights(c.ncol, c.nrow);
  const CurrentTile tile{c.awlo, c.alt0d, c.nrow, 1, c.ncol};
  BoxSums fast, plain;
  create_box_arrays(grid_const.imjm, fast);
  create_box_arrays(grid_const.imjm, plain);
  test::LogCapture log;
  place_tile(iht, tile, c.win, fast);
  place_by_subpoint(iht, tile, c.win, plain);

  std::int64_t placed = 0;
  for (const std::int32_t n : plain.ndb.span()) placed += n;
  EXPECT_GT(placed, 1000);
  EXPECT_TRUE(same_bits(fast.ndb, plain.ndb));
  EXPECT_TRUE(same_bits(fast.hsb, plain.hsb));
  EXPECT_TRUE(same_bits(fast.ndsb, plain.ndsb));
  EXPECT_TRUE(same_bits(fast.hssb, plain.hssb));
  EXPECT_EQ(log.text(), "");
}

TEST_P(Batched, EveryKernelGivesTheCodesOfTheScalarPlacement) {
  const GridCase& c = GetParam();
  test::set_shared_grid(c.grid);
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  const std::int32_t n = c.ncol;
  const std::int32_t padded = (n + kCodeGroup - 1) / kCodeGroup * kCodeGroup;
  std::vector<float> sinrlm(padded), cosrlm(padded);
  for (std::int32_t i = 0; i < n; ++i) {
    const float rlm = (c.awlo + real(2 * i + 1) / 2400.0f) * kDtr - s.tlm0;
    sinrlm[i] = sin32(rlm);
    cosrlm[i] = cos32(rlm);
  }
  std::int32_t inside = 0;
  for (std::int32_t r = 0; r < c.nrow; r += 7) {
    const float aph = (c.alt0d - real(r) / 1200.0f) * kDtr;
    const SubRowRotation rot = sub_row_rotation(s, aph);
    std::vector<std::uint32_t> want(n);
    for (std::int32_t i = 0; i < n; ++i) {
      want[i] = subpoint_code(s, rot, sinrlm[i], cosrlm[i], grid_const.imjm);
      if (want[i] < kBadBox) ++inside;
    }
    for (const CodeKernel kernel : {CodeKernel::portable, CodeKernel::avx2}) {
      if (!code_kernel_available(kernel)) continue;  // reported as a skip at the end
      for (const bool quick : {false, true}) {
        std::vector<std::uint32_t> got(padded);
        CodeScratch scratch;
        subpoint_codes_with(kernel, quick, s, rot, sinrlm.data(), cosrlm.data(), n, grid_const.imjm,
                            got.data(), scratch);
        got.resize(n);
        ASSERT_EQ(got, want) << "kernel " << static_cast<int>(kernel) << ", quick " << quick
                             << ", row " << r;
      }
    }
  }
  EXPECT_GT(inside, 0);
  if (!code_kernel_available(CodeKernel::avx2)) {
    GTEST_SKIP() << "no AVX2 kernel (no AVX2 on this processor, or not x86-64): not checked";
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, Batched, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GridCase>& i) { return i.param.name; });

}  // namespace
}  // namespace prep
