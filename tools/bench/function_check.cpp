/*
 * Measures the error of prep::asin32 and prep::atan2_32 against double-precision results and
 * prints a report. It goes from the general to the particular: all floats in [-1, 1] for the
 * arcsine, random pairs for the arctangent, then the arguments that occur on the placement tile.
 * For the tile it also computes each subpoint's box and subbox twice, with these functions and
 * with the standard ones, and counts the differences. The tile part relies on placement_case() to
 * fill the shared grid records before pqk_setup reads them.
 */
#include "function_check.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "placement_bench.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/topo/pqk_place.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {
namespace {

// Distance from the exact value in units in the last place of the float
// nearest to it.
double ulps(float r, double exact) {
  // The unit is the gap from the nearest float to the next one away from zero; fabs makes it
  // positive for negative values too. Near 1 the gap is 2^-23, so returning 1 + 2^-23 for an exact
  // 1 counts as 1 ulp. A correctly rounded result stays at or below 0.5.
  const float nearest = static_cast<float>(exact);
  const float next = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity());
  return std::fabs(static_cast<double>(r) - exact) /
         (static_cast<double>(next) - std::fabs(static_cast<double>(nearest)));
}

// Running totals for one function over one set of arguments: the largest error, the number of
// samples and how many of them missed the float nearest to the exact value.
struct Accuracy {
  double worst = 0;
  std::int64_t samples = 0, not_nearest = 0;
  void add(float r, double exact) {
    // The order of the arguments matters: std::max returns its first one when the comparison
    // fails, so a NaN from ulps, such as 0 / 0, leaves worst as it was. A NaN result r still
    // counts as not nearest, since NaN compares unequal to everything.
    worst = std::max(worst, ulps(r, exact));
    not_nearest += r != static_cast<float>(exact);
    ++samples;
  }
};

// The box and subbox of a subpoint, pqk_new's formulas with the arcsine and
// arctangent given.
template <class Atan2, class Asin>
std::uint32_t code_with(const prep::PqkSetup& s, float alm, float aph, Atan2 atan2f, Asin asinf,
                        float* a_num = nullptr, float* a_den = nullptr, float* a_arg = nullptr) {
  const float rlm = alm - s.tlm0;
  const float sinaph = std::sin(aph);
  const float cosaph = std::cos(aph);
  const float cc = cosaph * std::cos(rlm);
  const float anum = cosaph * std::sin(rlm);
  const float denom = sinaph * s.stph0 + cc * s.ctph0;
  const float arg = sinaph * s.ctph0 - s.stph0 * cc;
  // The three pointers go together: a caller that passes a_num must pass the other two as well.
  if (a_num != nullptr) {
    *a_num = anum;
    *a_den = denom;
    *a_arg = arg;
  }
  bool inside = false;
  float p = 0, q = 0;
  std::int32_t k = 0;
  prep::pqk_box(s, atan2f(anum, denom), asinf(arg), inside, p, q, k);
  // All bits set marks a subpoint outside the grid, so that inside against outside also compares
  // as different.
  if (!inside) return 0xFFFFFFFFu;
  // Packs the box number and one of 16 subboxes. With k = 10, p = 0.3 and q = 0.6 the quarters are
  // 1 and 2, giving 10 * 16 + 1 + 4 * 2 = 169. This stays unambiguous as long as p and q lie in
  // [0, 1).
  return static_cast<std::uint32_t>(k) * 16u +
         static_cast<std::uint32_t>(prep::trunc_i32(4.0f * p) + 4 * prep::trunc_i32(4.0f * q));
}

}  // namespace

void function_check_report() {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  std::printf("\nElementary functions against double precision:\n");

  Accuracy asin_all;
  // The bit patterns of non-negative floats are in numerical order, so counting from 0 to the
  // pattern of 1.0f visits each float in [0, 1] once. With the negated values this makes
  // 2,130,706,434 samples, zero being taken with both signs.
  for (std::uint32_t b = 0; b <= 0x3f800000u; ++b) {
    const float x = std::bit_cast<float>(b);
    asin_all.add(prep::asin32(x), std::asin(static_cast<double>(x)));
    asin_all.add(prep::asin32(-x), std::asin(-static_cast<double>(x)));
  }
  std::printf("  asin32 over every float in [-1, 1] (%lld): worst %.4f ulp, %lld not the nearest\n",
              static_cast<long long>(asin_all.samples), asin_all.worst,
              static_cast<long long>(asin_all.not_nearest));

  // The fixed seed repeats the same pairs on each run, so two reports can be compared.
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-60, 60);
  Accuracy atan_random;
  for (int n = 0; n < 100000000; ++n) {
    // The integer division turns -60..60 into exponents -15..15, which gives y and x widely
    // different magnitudes and so covers steep and flat ratios.
    const float y = std::ldexp(unit(gen), scale(gen) / 4);
    const float x = std::ldexp(unit(gen), scale(gen) / 4);
    atan_random.add(prep::atan2_32(y, x), std::atan2(static_cast<double>(y), x));
  }
  std::printf("  atan2_32 on %lld random pairs: worst %.4f ulp, %lld not the nearest\n",
              static_cast<long long>(atan_random.samples), atan_random.worst,
              static_cast<long long>(atan_random.not_nearest));

  // Every subpoint of the placement tile: the arguments that occur, and the
  // box and subbox with the standard functions and with these.
  PlacementCase& c = placement_case();
  const prep::PqkSetup s = prep::pqk_setup(prep::model_grids, prep::grid_const);
  const auto std_atan2 = [](float y, float x) { return std::atan2(y, x); };
  const auto std_asin = [](float x) { return std::asin(x); };
  const auto own_atan2 = [](float y, float x) { return prep::atan2_32(y, x); };
  const auto own_asin = [](float x) { return prep::asin32(x); };
  Accuracy atan_tile, asin_tile, std_atan_tile, std_asin_tile;
  std::int64_t moved = 0, placed = 0;
  // Half the 1/1200 degree spacing of the tile's points, and below it a quarter. The loops repeat
  // the subpoint arithmetic of the placement in float, so that the arguments are the ones that
  // really occur there.
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  const float rtsubh = r30sh / 2.0f;
  for (std::int32_t nrrd = 1; nrrd <= c.tile.nlat; ++nrrd) {
    const float tlat = c.tile.alt0d - prep::real(2 * nrrd - 1) * r30sh;
    if (tlat > c.win.apmx || tlat < c.win.apmn) continue;
    for (std::int32_t i = c.tile.nlo1; i <= c.tile.nlo2; ++i) {
      const float tlon = c.tile.awlo + prep::real(2 * i - 1) * r30sh;
      for (std::int32_t jtsubh = 1; jtsubh <= 2; ++jtsubh) {
        const float tslat = tlat + prep::real(2 * jtsubh - 2) * rtsubh;
        // Two sub-columns where the cosine of the latitude is above one half, one where it is
        // smaller. At 42.5 degrees 2 * (1 - 0.737) = 0.53 truncates to 0, which leaves 2.
        const std::int32_t ntsubi =
            2 - prep::trunc_i32(2.0f * (1.0f - std::cos(tslat * prep::kDtr)));
        const float rtsubi = r30sh / prep::real(ntsubi);
        for (std::int32_t itsubi = 1; itsubi <= ntsubi; ++itsubi) {
          const float alm = (tlon + prep::real(2 * itsubi - ntsubi) * rtsubi) * prep::kDtr;
          const float aph = tslat * prep::kDtr;
          float anum = 0, denom = 0, arg = 0;
          const std::uint32_t own =
              code_with(s, alm, aph, own_atan2, own_asin, &anum, &denom, &arg);
          const std::uint32_t standard = code_with(s, alm, aph, std_atan2, std_asin);
          // A subpoint counts as placed when either version puts it inside the grid, so one that
          // crosses the edge appears in both counts.
          moved += own != standard;
          placed += own != 0xFFFFFFFFu || standard != 0xFFFFFFFFu;
          // The reference starts from the same rounded float arguments, so the error measured is
          // that of the function alone and not of the rotation before it.
          const double exact_atan = std::atan2(static_cast<double>(anum), denom);
          const double exact_asin = std::asin(static_cast<double>(arg));
          atan_tile.add(prep::atan2_32(anum, denom), exact_atan);
          asin_tile.add(prep::asin32(arg), exact_asin);
          std_atan_tile.add(std::atan2(anum, denom), exact_atan);
          std_asin_tile.add(std::asin(arg), exact_asin);
        }
      }
    }
  }
  std::printf("  on the %lld subpoints of the placement tile:\n",
              static_cast<long long>(atan_tile.samples));
  std::printf(
      "    atan2_32 worst %.4f ulp (%lld not the nearest); standard atan2 %.4f ulp (%lld)\n",
      atan_tile.worst, static_cast<long long>(atan_tile.not_nearest), std_atan_tile.worst,
      static_cast<long long>(std_atan_tile.not_nearest));
  std::printf("    asin32 worst %.4f ulp (%lld not the nearest); standard asin %.4f ulp (%lld)\n",
              asin_tile.worst, static_cast<long long>(asin_tile.not_nearest), std_asin_tile.worst,
              static_cast<long long>(std_asin_tile.not_nearest));
  std::printf(
      "    %lld of %lld placed subpoints land in another box or subbox than with the "
      "standard functions\n",
      static_cast<long long>(moved), static_cast<long long>(placed));
  std::printf("  (%.0f s)\n", std::chrono::duration<double>(Clock::now() - t0).count());
}

}  // namespace bench
