/*
 * Walks every subpoint of the placement tile and computes its box code twice, once with the
 * project's rotation functions and once with the C library's, counting the codes that disagree.
 * Alongside, it compares the single function values bit by bit at identical arguments. The
 * placement case must be set up first, because it fills the shared records from which the rotation
 * constants are taken. The totals go to standard output with the elapsed time.
 */
#include "function_check.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "placement_bench.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/topo/pqk_place.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {
namespace {

// The four functions of the rotation.
struct Functions {
  float (*sin)(float);
  float (*cos)(float);
  float (*atan2)(float, float);
  float (*asin)(float);
};

// The wrappers give each overloaded library function one float signature whose address can be
// stored in the table.
float library_sin(float x) { return std::sin(x); }
float library_cos(float x) { return std::cos(x); }
float library_atan2(float y, float x) { return std::atan2(y, x); }
float library_asin(float x) { return std::asin(x); }

constexpr Functions kOwn{prep::sin32, prep::cos32, prep::atan2_32, prep::asin32};
constexpr Functions kLibrary{library_sin, library_cos, library_atan2, library_asin};

// How many values of the library differ from the correctly rounded ones.
struct Differences {
  std::int64_t sin = 0, cos = 0, atan2 = 0, asin = 0;
};

// Comparing bits makes 0.0 and -0.0 differ, and lets two NaNs with the same bits count as equal,
// which a float comparison would do the other way round.
bool differ(float a, float b) { return std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b); }

// The box and subbox of a subpoint, pqk_new's formulas with the functions
// given.
std::uint32_t code_with(const prep::PqkSetup& s, float alm, float aph, const Functions& f) {
  // Rotates the point so that the grid centre becomes the origin. At the centre itself rlm is 0
  // and aph is the centre latitude, so denom = sin² + cos² = 1 while anum and arg are 0, and both
  // rotated angles come out as 0.
  const float rlm = alm - s.tlm0;
  const float sinaph = f.sin(aph);
  const float cosaph = f.cos(aph);
  const float cc = cosaph * f.cos(rlm);
  const float anum = cosaph * f.sin(rlm);
  const float denom = sinaph * s.stph0 + cc * s.ctph0;
  const float arg = sinaph * s.ctph0 - s.stph0 * cc;
  bool inside = false;
  float p = 0, q = 0;
  std::int32_t k = 0;
  prep::pqk_box(s, f.atan2(anum, denom), f.asin(arg), inside, p, q, k);
  // The all-ones value cannot clash with a real code on this grid: 111 x 271 points give 29946
  // boxes, so codes stay below half a million.
  if (!inside) return 0xFFFFFFFFu;
  // The low four bits hold the subbox when p and q are in [0, 1). For k = 10, p = 0.6 and q = 0.3
  // the code is 160 + 2 + 4*1 = 166.
  return static_cast<std::uint32_t>(k) * 16u +
         static_cast<std::uint32_t>(prep::trunc_i32(4.0f * p) + 4 * prep::trunc_i32(4.0f * q));
}

// The library's values at the arguments of the subpoint's rotation, against
// the correctly rounded ones.
void count_differences(const prep::PqkSetup& s, float alm, float aph, Differences& d) {
  // All intermediate values use the project's functions, so each library function is judged at the
  // same argument and a difference in one does not spread to the next. The sine and cosine of the
  // latitude are not counted.
  const float rlm = alm - s.tlm0;
  const float sinaph = prep::sin32(aph);
  const float cosaph = prep::cos32(aph);
  const float cc = cosaph * prep::cos32(rlm);
  const float anum = cosaph * prep::sin32(rlm);
  const float denom = sinaph * s.stph0 + cc * s.ctph0;
  const float arg = sinaph * s.ctph0 - s.stph0 * cc;
  d.sin += differ(library_sin(rlm), prep::sin32(rlm));
  d.cos += differ(library_cos(rlm), prep::cos32(rlm));
  d.atan2 += differ(library_atan2(anum, denom), prep::atan2_32(anum, denom));
  d.asin += differ(library_asin(arg), prep::asin32(arg));
}

}  // namespace

void function_check_report() {
  using Clock = std::chrono::steady_clock;
  // The clock starts before the placement case is fetched, so its set-up is included in the time
  // if this is the first use.
  const auto t0 = Clock::now();
  std::printf("\nThe C library's float functions against the correctly rounded ones:\n");

  // Every subpoint of the placement tile.
  PlacementCase& c = placement_case();
  const prep::PqkSetup s = prep::pqk_setup(prep::model_grids, prep::grid_const);
  Differences d;
  std::int64_t moved = 0, placed = 0, subpoints = 0;
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  const float rtsubh = r30sh / 2.0f;
  for (std::int32_t nrrd = 1; nrrd <= c.tile.nlat; ++nrrd) {
    const float tlat = c.tile.alt0d - prep::real(2 * nrrd - 1) * r30sh;
    if (tlat > c.win.apmx || tlat < c.win.apmn) continue;
    for (std::int32_t i = c.tile.nlo1; i <= c.tile.nlo2; ++i) {
      const float tlon = c.tile.awlo + prep::real(2 * i - 1) * r30sh;
      for (std::int32_t jtsubh = 1; jtsubh <= 2; ++jtsubh) {
        // The two sub-rows lie at tlat and at tlat + r30sh, since 2 * rtsubh equals r30sh.
        const float tslat = tlat + prep::real(2 * jtsubh - 2) * rtsubh;
        const std::int32_t ntsubi =
            2 - prep::trunc_i32(2.0f * (1.0f - prep::cos32(tslat * prep::kDtr)));
        const float rtsubi = r30sh / prep::real(ntsubi);
        for (std::int32_t itsubi = 1; itsubi <= ntsubi; ++itsubi) {
          // With two sub-columns the offsets are 0 and r30sh; with a single one the offset is
          // r30sh.
          const float alm = (tlon + prep::real(2 * itsubi - ntsubi) * rtsubi) * prep::kDtr;
          const float aph = tslat * prep::kDtr;
          const std::uint32_t own = code_with(s, alm, aph, kOwn);
          const std::uint32_t library = code_with(s, alm, aph, kLibrary);
          // A subpoint that only one of the two sets places inside the grid counts as moved. It
          // also counts as placed, so moved never exceeds placed.
          moved += own != library;
          placed += own != 0xFFFFFFFFu || library != 0xFFFFFFFFu;
          count_differences(s, alm, aph, d);
          ++subpoints;
        }
      }
    }
  }
  std::printf("  on the %lld subpoints of the placement tile, values that differ:\n",
              static_cast<long long>(subpoints));
  std::printf("    sin %lld, cos %lld (of the longitude offset), atan2 %lld, asin %lld\n",
              static_cast<long long>(d.sin), static_cast<long long>(d.cos),
              static_cast<long long>(d.atan2), static_cast<long long>(d.asin));
  std::printf(
      "    %lld of %lld placed subpoints land in another box or subbox with the library's "
      "functions\n",
      static_cast<long long>(moved), static_cast<long long>(placed));
  std::printf("  (%.0f s)\n", std::chrono::duration<double>(Clock::now() - t0).count());
}

}  // namespace bench
