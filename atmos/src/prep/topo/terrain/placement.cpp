// Source-point placement: each 3-arc-second source cell is sampled at up to
// four subpoints, and each subpoint adds the cell's height to the quadrant and
// the subbox of the H-point box that holds it.
//
// The sums are 32-bit and every addition is made in the visiting order (rows
// north to south, columns west to east, southern sub-row first, sub-columns
// west to east): once a sum passes 2^24 the order decides its last bits.
#include "prep/topo/terrain/placement.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "prep/topo/geometry.hpp"
#include "prep/topo/pqk_place.hpp"
#include "prep/topo/terrain/row_segments.hpp"
#include "prep/topo/terrain/row_sums.hpp"
#include "prep/topo/terrain/subpoint_codes.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

// Spacing of the tile points, degrees (3 arc-seconds; bits 0x3a5a740e).
constexpr float kR30s = 1.0f / 1200.0f;
// Half a spacing (bits 0x39da740e); also the unit of the column centres.
constexpr float kR30sh = kR30s * 0.5f;
// Quarter spacing, the unit of the sub-row offset.
constexpr float kRtsubh = kR30sh / 2.0f;
// Subboxes along a box side.
constexpr float kAssb = 4.0f;

static_assert(std::bit_cast<std::uint32_t>(kR30s) == 0x3a5a740e);
static_assert(std::bit_cast<std::uint32_t>(kR30sh) == 0x39da740e);
static_assert(std::bit_cast<std::uint32_t>(kRtsubh) == 0x395a740e);

// Sub-column offsets from the cell centre, degrees: two sub-columns lie at
// offsets kOffsetWest and kOffsetEast, a single one at kOffsetSingle, which
// is the same float as kOffsetEast. So two longitudes per column serve every
// sub-row of a tile, and their sines and cosines are formed once per tile.
constexpr float kOffsetWest = static_cast<float>(2 * 1 - 2) * (kR30sh / 2.0f);
constexpr float kOffsetEast = static_cast<float>(2 * 2 - 2) * (kR30sh / 2.0f);
constexpr float kOffsetSingle = static_cast<float>(2 * 1 - 1) * (kR30sh / 1.0f);
static_assert(std::bit_cast<std::uint32_t>(kOffsetEast) ==
              std::bit_cast<std::uint32_t>(kOffsetSingle));

// One sub-row of a tile row: its latitude and its sub-columns. Everything
// here depends on the row only, so it is formed once per row.
struct SubRow {
  float aph_rad = 0;        // sub-row latitude, radians
  std::int32_t ntsubi = 0;  // sub-columns: 2, or 1 from about 60 degrees
  float offset[2] = {};     // longitude offsets of the sub-columns from tlon, degrees
};

SubRow make_sub_row(float tlat, std::int32_t jtsubh) {
  SubRow s;
  const float tslat = tlat + real(2 * jtsubh - 2) * kRtsubh;
  // 1 - cos first, then doubled: 2 while the cosine is above 0.5, else 1.
  const float one_minus_cos = 1.0f - cos32(tslat * kDtr);
  s.ntsubi = 2 - trunc_i32(2.0f * one_minus_cos);
  const float rtsubi = kR30sh / real(s.ntsubi);
  for (std::int32_t itsubi = 1; itsubi <= s.ntsubi && itsubi <= 2; ++itsubi) {
    s.offset[itsubi - 1] = real(2 * itsubi - s.ntsubi) * rtsubi;
  }
  s.aph_rad = tslat * kDtr;
  return s;
}

// Adds one subpoint (geographic position in radians) to the box sums.
inline void place_subpoint(float alm, float aph, float height, std::int32_t imjm, BoxSums& sums) {
  bool inside = false;
  float p = 0;
  float q = 0;
  std::int32_t k = 0;
  pqk_new(alm, aph, inside, p, q, k);
  if (!inside) return;

  const std::int32_t issb = trunc_i32(kAssb * p) + 1;
  const std::int32_t jssb = trunc_i32(kAssb * q) + 1;
  if (issb < 1 || issb > 4 || jssb < 1 || jssb > 4 || k < 1 || k > imjm) {
    static const LogLayout kOutside("\" data written outside the box\" 4I6 2F7.3");
    log_write(kOutside, {issb, jssb, k, k, p, q});
    return;
  }
  // 0 <= p, q < 1 here (issb and jssb are within 1..4), so both are 1 or 2.
  const std::int32_t iqsb = trunc_i32(p + p) + 1;
  const std::int32_t jqsb = trunc_i32(q + q) + 1;
  const std::int32_t kqsb = kMsq[iqsb - 1][jqsb - 1];

  sums.hsb(k, kqsb) = height + sums.hsb(k, kqsb);
  sums.ndb(k, kqsb) = sums.ndb(k, kqsb) + 1;
  sums.hssb(issb, jssb, k) = height + sums.hssb(issb, jssb, k);
  sums.ndsb(issb, jssb, k) = sums.ndsb(issb, jssb, k) + 1;
}

// Subpoint by subpoint through pqk_new: for a grid too large for the packed
// subpoint codes below.
void place_tile_by_subpoint(const Array<std::int16_t>& iht, const CurrentTile& tile,
                            const GridWindow& win, std::int32_t nrow, std::int32_t ilo,
                            std::int32_t ihi, BoxSums& sums) {
  const auto imjm = static_cast<std::int32_t>(sums.ndb.extent1());
  for (std::int32_t nrrd = 1; nrrd <= nrow; ++nrrd) {
    const float tlat = tile.alt0d - real(2 * nrrd - 1) * kR30sh;
    if (tlat > win.apmx || tlat < win.apmn) continue;
    const SubRow rows[2] = {make_sub_row(tlat, 1), make_sub_row(tlat, 2)};
    for (std::int32_t i = ilo; i <= ihi; ++i) {
      const float tlon = tile.awlo + real(2 * i - 1) * kR30sh;
      const float height = static_cast<float>(iht(i, nrrd));
      for (const SubRow& s : rows) {
        for (std::int32_t itsubi = 0; itsubi < s.ntsubi; ++itsubi) {
          const float alm = tlon + s.offset[itsubi];
          place_subpoint(alm * kDtr, s.aph_rad, height, imjm, sums);
        }
      }
    }
  }
}

// The tables hold n columns rounded up to a multiple of kCodeGroup, the
// groups in which the codes are formed.
std::int32_t padded(std::int32_t n) {
  return (n + kCodeGroup - 1) / kCodeGroup * kCodeGroup;
}

// The rotated longitude offsets rlm = alm - tlm0 of a tile column's two
// sub-column longitudes, with their sines and cosines: the same for every
// row. Index i - ilo.
void make_column_tables(const PqkSetup& s, float awlo, std::int32_t ilo, std::int32_t ihi,
                        SubColumnTables& t) {
  t.acquire(ihi - ilo + 1);
  float* const west = t.of(SubColumn::west).rlm.data();
  float* const east = t.of(SubColumn::east).rlm.data();
  for (std::int32_t i = ilo; i <= ihi; ++i) {
    const float tlon = awlo + real(2 * i - 1) * kR30sh;
    west[i - ilo] = (tlon + kOffsetWest) * kDtr - s.tlm0;
    east[i - ilo] = (tlon + kOffsetEast) * kDtr - s.tlm0;
  }
  complete_sub_column_tables(t);
}

}  // namespace

void create_box_arrays(std::int32_t imjm, BoxSums& sums) {
  // Every element starts at 0 (Array value-initialises).
  sums.ndb.acquire(imjm, 4);
  sums.hsb.acquire(imjm, 4);
  sums.hssb.acquire(4, 4, imjm);
  sums.ndsb.acquire(4, 4, imjm);
}

void place_tile(const Array<std::int16_t>& iht, const CurrentTile& tile, const GridWindow& win,
                BoxSums& sums) {
  const auto imjm = static_cast<std::int32_t>(sums.ndb.extent1());
  // Rows and columns are read within the buffer's own extents: the tile
  // buffer holds 6001 x 6001 heights, so these bounds only matter for a
  // smaller buffer.
  const auto nrow = static_cast<std::int32_t>(std::min<std::int64_t>(tile.nlat, iht.extent2()));
  const std::int32_t ilo = std::max<std::int32_t>(tile.nlo1, 1);
  const auto ihi = static_cast<std::int32_t>(std::min<std::int64_t>(tile.nlo2, iht.extent1()));
  if (ihi < ilo) return;
  if (imjm >= kMaxPackedBoxes) {
    place_tile_by_subpoint(iht, tile, win, nrow, ilo, ihi, sums);
    return;
  }

  // pqk_new's set-up, formed once: the same values it forms on every call.
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  SubColumnTables cols;
  make_column_tables(s, tile.awlo, ilo, ihi, cols);
  const std::int32_t ncol = ihi - ilo + 1;
  // The codes of a row's subpoints, per sub-row and sub-column (at most 4).
  const std::int32_t stride = padded(ncol);
  Array<std::uint32_t> codes(stride, 4);
  CodeScratch scratch;
  scratch.reserve(ncol);
  PlanScratch plan_scratch;
  plan_scratch.reserve(ncol);
  RowSums row_sums(imjm, ncol);
  bool stored = false;

  for (std::int32_t nrrd = 1; nrrd <= nrow; ++nrrd) {
    const float tlat = tile.alt0d - real(2 * nrrd - 1) * kR30sh;
    if (tlat > win.apmx || tlat < win.apmn) continue;

    // Southern sub-row (the cell centre) first, then the northern one (the
    // cell's north edge); within each, sub-columns west to east.
    const SubRow rows[2] = {make_sub_row(tlat, 1), make_sub_row(tlat, 2)};
    std::int32_t nslot = 0;
    bool bad_boxes = false;
    const SubRow* slot_row[4];
    float slot_offset[4];
    for (const SubRow& r : rows) {
      const SubRowRotation rot = sub_row_rotation(s, r.aph_rad);
      const RowPlan plan = plan_sub_row(s, rot, cols, imjm, plan_scratch);
      for (std::int32_t itsubi = 0; itsubi < r.ntsubi && itsubi < 2; ++itsubi) {
        const bool east = std::bit_cast<std::uint32_t>(r.offset[itsubi]) ==
                          std::bit_cast<std::uint32_t>(kOffsetEast);
        bad_boxes |=
            subpoint_codes_along(s, rot, cols, plan, east ? SubColumn::east : SubColumn::west, imjm,
                                 &codes(1, nslot + 1), scratch, plan_scratch);
        slot_row[nslot] = &r;
        slot_offset[nslot] = r.offset[itsubi];
        ++nslot;
      }
    }
    if (nslot == 0) continue;
    if (!stored) {
      // pqk_new stores these on every call.
      grid_const.stph0 = s.stph0;
      grid_const.ctph0 = s.ctph0;
      stored = true;
    }

    // The sums in the visiting order: columns west to east, then the slots.
    const std::int16_t* const row_heights = &iht(ilo, nrrd);
    const RowVisit visit{codes.data(), stride, nslot, row_heights};
    row_sums.add(visit, ncol, sums);
    // The guard's lines, in the visiting order.
    for (std::int32_t c = 0; c < ncol && bad_boxes; ++c) {
      for (std::int32_t slot = 0; slot < nslot; ++slot) {
        if (visit.code(c, slot) != kBadBox) continue;
        const float tlon = tile.awlo + real(2 * (ilo + c) - 1) * kR30sh;
        place_subpoint((tlon + slot_offset[slot]) * kDtr, slot_row[slot]->aph_rad,
                       static_cast<float>(row_heights[c]), imjm, sums);
      }
    }
  }
}

void quadrant_means(BoxSums& sums) {
  const std::int64_t imjm = sums.ndb.extent1();
  for (std::int32_t m = 1; m <= 4; ++m) {
    for (std::int64_t k = 1; k <= imjm; ++k) {
      const std::int32_t n = sums.ndb(k, m);
      sums.hsb(k, m) = n > 0 ? sums.hsb(k, m) / real(n) : 0.0f;
    }
  }
}

}  // namespace prep
