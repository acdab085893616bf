#include "prep/topo/geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

// Near 1 the arccosine magnifies a last-bit error of its argument
// (acos(1 - 6e-8) is 3.5e-4), so a longitude close to the centre meridian is
// good to about 5e-4 radians only; latitudes are good to a few units in the
// last place.
constexpr float kLatTol = 1e-6f;
constexpr float kLonTol = 5e-4f;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// Puts a grid into the shared records, with the derived members that the
// geometry reads.
void configure(float tph0d, float tlm0d, float dlmd, float dphd, std::int32_t im, std::int32_t jm) {
  reset_shared_records();
  ModelGrids& m = model_grids;
  m.tph0d = tph0d;
  m.tlm0d = tlm0d;
  m.dlmd = dlmd;
  m.dphd = dphd;
  m.wbd = -(real(im - 1) * dlmd);
  m.sbd = (real(jm - 1) / -2.0f) * dphd;
  GridConst& g = grid_const;
  g.im = im;
  g.jm = jm;
  g.imt = 2 * im - 1;
  g.imjm = im * jm - jm / 2;
  g.im1 = im - 1;
}

struct Geography {
  std::vector<float> lat, wlon;
};

Geography geography(const GridPlacement& g, float dtr, PointSet set,
                    CoslamLimit limit = CoslamLimit::above_one_or_nan) {
  const std::size_t n =
      set == PointSet::full ? std::size_t(g.im) * g.jm : std::size_t(g.im) * g.jm - g.jm / 2;
  Geography r{std::vector<float>(n), std::vector<float>(n)};
  hpoint_geography(g, dtr, set, limit, r.lat, r.wlon);
  return r;
}

struct Placement {
  float alm, aph;
  bool inside;
  float p, q;
  std::int32_t k;
};

Placement place(float alm, float aph) {
  Placement r{alm, aph, false, -1.0f, -1.0f, -1};
  pqk_new(r.alm, r.aph, r.inside, r.p, r.q, r.k);
  return r;
}

TEST(DegreeFactors, Bits) {
  EXPECT_EQ(bits(kDtrPi), 0x3c8efa35u);
  EXPECT_EQ(bits(kDtr), 0x3c8efa34u);
}

// ---------------------------------------------------------------------------
// H-point geography

// With the centre at (0, 0) the rotated grid is the geographic one: each H
// point's latitude is its rotated latitude and its longitude east its rotated
// longitude, in compact order.
TEST(Geography, UnrotatedGridIsGeographic) {
  configure(0, 0, 0.5f, 0.4f, 5, 4);
  const Geography geo = geography(shared_grid_placement(), kDtr, PointSet::compact);
  ASSERT_EQ(geo.lat.size(), 18u);
  std::size_t at = 0;
  for (int j = 1; j <= 4; ++j) {
    const bool odd = j % 2 != 0;
    for (int i = 1; i <= (odd ? 5 : 4); ++i, ++at) {
      const float rlon = model_grids.wbd + (odd ? 2 * (i - 1) : 2 * i - 1) * model_grids.dlmd;
      const float rlat = model_grids.sbd + (j - 1) * model_grids.dphd;
      EXPECT_NEAR(geo.lat[at], rlat * kDtr, kLatTol) << "H point " << at + 1;
      EXPECT_NEAR(-geo.wlon[at], rlon * kDtr, kLonTol) << "H point " << at + 1;
    }
  }
}

// The full set has im positions on every row: odd rows and the first im-1
// positions of even rows are the H points with the same bits, and the extra
// position lies dlmd east of the odd rows' last H point.
TEST(Geography, FullSetAddsOnePositionToEvenRows) {
  const std::int32_t im = 7, jm = 6;
  configure(35, -20, 0.3f, 0.25f, im, jm);
  const GridPlacement g = shared_grid_placement();
  const Geography compact = geography(g, kDtr, PointSet::compact);
  const Geography full = geography(g, kDtr, PointSet::full);
  std::size_t k = 0;
  for (int j = 1; j <= jm; ++j) {
    const int points = j % 2 != 0 ? im : im - 1;
    for (int i = 1; i <= points; ++i, ++k) {
      const std::size_t f = std::size_t(i - 1) + std::size_t(j - 1) * im;
      EXPECT_EQ(bits(full.lat[f]), bits(compact.lat[k])) << i << "," << j;
      EXPECT_EQ(bits(full.wlon[f]), bits(compact.wlon[k])) << i << "," << j;
    }
  }
  // The extra position of row 2 in the unrotated grid.
  configure(0, 0, 0.3f, 0.25f, im, jm);
  const Geography flat = geography(shared_grid_placement(), kDtr, PointSet::full);
  const float east = (model_grids.wbd + (2 * im - 1) * model_grids.dlmd) * kDtr;
  EXPECT_NEAR(-flat.wlon[2 * im - 1], east, kLonTol);
  EXPECT_NEAR(flat.lat[2 * im - 1], (model_grids.sbd + model_grids.dphd) * kDtr, kLatTol);
}

// A point beyond the pole (sinphi rounds above 1) has a NaN latitude and
// coslam. The grid window keeps the NaN; the other users take coslam as 1.
TEST(Geography, CoslamNanAtThePole) {
  const GridPlacement g{19, 0, 0, 71, 1, 1, 1, 1};
  const Geography keep = geography(g, kDtr, PointSet::compact, CoslamLimit::above_one);
  const Geography one = geography(g, kDtr, PointSet::compact, CoslamLimit::above_one_or_nan);
  ASSERT_TRUE(std::isnan(keep.lat[0]));
  EXPECT_TRUE(std::isnan(keep.wlon[0]));
  EXPECT_EQ(one.wlon[0], 0.0f);  // acos(1) - tlm0
}

// The generator's degrees are not wrapped: a grid centred at 179 east
// reaches 181 east.
TEST(Geography, DegreesEastAreNotWrapped) {
  configure(0, 179, 1, 1, 3, 3);
  Geography geo = geography(shared_grid_placement(), kDtr, PointSet::compact);
  const float lat0 = geo.lat[0], wlon0 = geo.wlon[0];
  geography_degrees_east(kDtr, geo.lat, geo.wlon);
  EXPECT_EQ(bits(geo.lat[0]), bits(lat0 / kDtr));
  EXPECT_EQ(bits(geo.wlon[0]), bits(-(wlon0 / kDtr)));
  EXPECT_NEAR(geo.wlon[0], 177.0f, 1e-3f);
  EXPECT_NEAR(geo.wlon[7], 181.0f, 1e-3f);
  EXPECT_NEAR(geo.lat[7], 1.0f, 1e-4f);
}

// ---------------------------------------------------------------------------
// Grid window

TEST(Corners, SmallGridAtTheOrigin) {
  float minlat, wlon, maxlat, elon;
  corners(3, 3, 8, 0, 0, 1, 1, minlat, wlon, maxlat, elon);
  EXPECT_NEAR(minlat, -1.0f, 1e-4f);
  EXPECT_NEAR(maxlat, 1.0f, 1e-4f);
  EXPECT_NEAR(wlon, -2.0f, 1e-3f);
  EXPECT_NEAR(elon, 2.0f, 1e-3f);
  // An eastern longitude is wrapped through 360 - (W + 360), so it keeps the
  // spacing of floats near 360 (2^-15); -W alone would not.
  EXPECT_EQ(std::fmod(elon, 0x1p-15f), 0.0f);
}

// The window's longitudes come from the poleward row: the first and last
// compact points of the northern row for tph0d >= 0, of row 1 otherwise. In a
// tilted grid the rows differ by far more than the tolerance.
TEST(Corners, LongitudesFromThePolewardRow) {
  const std::int32_t im = 9, jm = 7, imjm = im * jm - jm / 2;
  for (const float tph0d : {50.0f, 0.0f, -50.0f}) {
    const float tlm0d = 10;
    const float dlmd = 1, dphd = 1;
    const GridPlacement g{
        tph0d, tlm0d, -((real(im) - 1.0f) * dlmd), dphd * ((real(jm) - 1.0f) / -2.0f), dlmd, dphd,
        im,    jm};
    Geography geo = geography(g, kDtrPi, PointSet::compact, CoslamLimit::above_one);
    geography_degrees_east(kDtrPi, geo.lat, geo.wlon);
    const std::size_t west = tph0d >= 0 ? imjm - im : 0;
    const std::size_t east = tph0d >= 0 ? imjm - 1 : im - 1;

    float minlat, wlon, maxlat, elon;
    corners(im, jm, imjm, tph0d, tlm0d, dlmd, dphd, minlat, wlon, maxlat, elon);
    EXPECT_EQ(minlat, *std::min_element(geo.lat.begin(), geo.lat.end())) << tph0d;
    EXPECT_EQ(maxlat, *std::max_element(geo.lat.begin(), geo.lat.end())) << tph0d;
    EXPECT_NEAR(wlon, geo.wlon[west], 1e-3f) << tph0d;
    EXPECT_NEAR(elon, geo.wlon[east], 1e-3f) << tph0d;
  }
}

// A single H point at rotated (0, 0) under a centre at 180 east has a
// westward longitude of exactly -180 degrees, which the wrap takes to 180 west:
// it stays 180 east rather than becoming -180.
TEST(Corners, ExactlyOneEightyStaysEast) {
  const GridPlacement g{0, 180, 0, 0, 1, 1, 1, 1};
  const Geography geo = geography(g, kDtrPi, PointSet::compact, CoslamLimit::above_one);
  ASSERT_EQ(geo.wlon[0] / kDtrPi, -180.0f);
  float minlat, wlon, maxlat, elon;
  corners(1, 1, 1, 0, 180, 1, 1, minlat, wlon, maxlat, elon);
  EXPECT_EQ(wlon, 180.0f);
  EXPECT_EQ(elon, 180.0f);
}

// Across the 180-degree meridian the window edge on the far side moves by 360
// degrees, chosen by the sign of tlm0d, so that wlon < elon.
TEST(Corners, DatelineShifts) {
  struct Case {
    float tlm0d;
    std::int32_t im;
    float dlmd;  // H points of a row at rotated longitudes -(im-1)*dlmd .. (im-1)*dlmd
    float wlon, elon;
  };
  const Case cases[] = {
      {-170, 8, 2, -184, -156},  // western points east of 180: wlon below -180
      {170, 8, 2, 156, 184},     // eastern points west of 180: elon above 180
      {-170, 3, 1, -172, -168},  // no crossing, no shift
      {170, 3, 1, 168, 172},
  };
  for (const Case& c : cases) {
    float minlat, wlon, maxlat, elon;
    corners(c.im, 3, c.im * 3 - 1, 0, c.tlm0d, c.dlmd, 1, minlat, wlon, maxlat, elon);
    EXPECT_NEAR(wlon, c.wlon, 1e-3f) << c.tlm0d << " im " << c.im;
    EXPECT_NEAR(elon, c.elon, 1e-3f) << c.tlm0d << " im " << c.im;
  }
}

// ---------------------------------------------------------------------------
// Box placement

TEST(PqkNew, UnrotatedGridKeepsThePoint) {
  configure(0, 0, 1, 1, 3, 3);
  const float points[][2] = {{0, 0}, {0.03f, -0.02f}, {-1.2f, 0.7f}, {2.5f, -1.4f}};
  for (const auto& pt : points) {
    const Placement r = place(pt[0], pt[1]);
    EXPECT_NEAR(r.alm, pt[0], 1e-6f) << pt[0] << "," << pt[1];
    EXPECT_NEAR(r.aph, pt[1], 1e-6f) << pt[0] << "," << pt[1];
  }
}

// The 3 x 3 grid at the origin, one step 1 degree: H points at rotated
// longitudes -2, 0, 2 (rows 1, 3) and -1, 1 (row 2).
TEST(PqkNew, BoxesOfTheSmallGrid) {
  configure(0, 0, 1, 1, 3, 3);
  const float wb = model_grids.wbd * kDtr, sb = model_grids.sbd * kDtr;
  const float dlm = kDtr, dph = kDtr;
  struct Case {
    const char* what;
    float alm, aph;
    std::int32_t k;  // 0: outside
    float p, q;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"H point 1", wb, sb, 1, 0.5f, 0.5f},
      {"H point 2", wb + 2 * dlm, sb, 2, 0.5f, 0.5f},
      {"H point 4, first of row 2", wb + dlm, sb + dph, 4, 0.5f, 0.5f},
      {"H point 5, last of row 2", wb + 3 * dlm, sb + dph, 5, 0.5f, 0.5f},
      {"H point 8", wb + 4 * dlm, sb + 2 * dph, 8, 0.5f, 0.5f},
      {"east of H point 1: p up, q down", wb + 0.25f * dlm, sb, 1, 0.625f, 0.375f},
      {"north of H point 1: both up", wb, sb + 0.25f * dph, 1, 0.625f, 0.625f},
      {"west of the rectangle", wb - 1.5f * dlm, sb, 0, 0, 0},
      {"in the rectangle, outside every box", wb - 0.6f * dlm, sb + 0.6f * dph, 0, 0, 0},
      {"south-west of box 1, only p < 0", wb - 0.6f * dlm, sb - 0.7f * dph, 0, 0, 0},
      {"south-east of box 3, only q < 0", wb + 4.6f * dlm, sb - 0.7f * dph, 0, 0, 0},
      {"NaN", nan, sb, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Placement r = place(c.alm, c.aph);
    if (c.k == 0) {
      EXPECT_FALSE(r.inside) << c.what;
      continue;
    }
    ASSERT_TRUE(r.inside) << c.what;
    EXPECT_EQ(r.k, c.k) << c.what;
    EXPECT_NEAR(r.p, c.p, 1e-4f) << c.what;
    EXPECT_NEAR(r.q, c.q, 1e-4f) << c.what;
  }
}

TEST(PqkNew, StoresCentreLatitudeCosineAndSine) {
  configure(30, 5, 1, 1, 3, 3);
  grid_const.ctph0 = grid_const.stph0 = 99;
  place(0, 0);
  EXPECT_EQ(bits(grid_const.ctph0), bits(cos32(30.0f * kDtr)));
  EXPECT_EQ(bits(grid_const.stph0), bits(sin32(30.0f * kDtr)));
}

// Every H point of a rotated, tilted grid, taken to geographic coordinates by
// the geography and back by pqk_new, lands in its own box near the centre.
// The tolerance on p and q allows for the longitudes near the centre
// meridian (see kLonTol); everywhere else they are far closer.
TEST(PqkNew, GeographyRoundTrip) {
  configure(45, 12, 0.05f, 0.05f, 31, 31);
  const Geography geo = geography(shared_grid_placement(), kDtr, PointSet::compact);
  for (std::size_t i = 0; i < geo.lat.size(); ++i) {
    const std::int32_t k = static_cast<std::int32_t>(i) + 1;
    const Placement r = place(-geo.wlon[i], geo.lat[i]);
    ASSERT_TRUE(r.inside) << "H point " << k;
    EXPECT_EQ(r.k, k);
    EXPECT_NEAR(r.p, 0.5f, 0.15f) << "H point " << k;
    EXPECT_NEAR(r.q, 0.5f, 0.15f) << "H point " << k;
  }
}

}  // namespace
}  // namespace prep
