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
#include "prep/topo/terrain/subpoint_codes.hpp"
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

// Quadrant of the half-box column iqsb and row jqsb: 1 east, 2 west,
// 3 north, 4 south (the corner of the box that the quadrant holds).
constexpr std::int32_t kMsq[2][2] = {
    // jqsb = 1, 2
    {4, 2},  // iqsb = 1
    {1, 3},  // iqsb = 2
};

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
  const float one_minus_cos = 1.0f - std::cos(tslat * kDtr);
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

// For the subbox part of a code (its low 4 bits), imjm*(kqsb-1): with k-1
// added, the offset of the quadrant in hsb and ndb. The quadrant of a subbox
// is that of its half-box column (issb-1)/2 and row (jssb-1)/2, as 2p and 4p
// are exact.
void quadrant_offsets(std::int32_t imjm, std::int64_t out[16]) {
  for (std::int32_t sub = 0; sub < 16; ++sub) {
    const std::int32_t iq = (sub % 4) / 2;
    const std::int32_t jq = (sub / 4) / 2;
    out[sub] = std::int64_t{imjm} * (kMsq[iq][jq] - 1);
  }
}

// The codes and heights of one row in the visiting order: column c (from
// the first placed column), then slot (sub-row and sub-column).
struct RowVisit {
  const std::uint32_t* codes;  // codes[c + stride*slot]
  std::int64_t stride;
  std::int32_t nslot;
  const std::int16_t* heights;  // heights[c]

  std::uint32_t code(std::int64_t c, std::int32_t slot) const { return codes[c + stride * slot]; }
};

// Index in hsb and ndb of the quadrant of a code.
struct QuadrantOf {
  const std::int64_t* offset;  // quadrant_offsets()
  std::int64_t operator()(std::uint32_t code) const { return (code >> 4) + offset[code & 15u]; }
};
// Index in hssb and ndsb: the code itself.
struct SubboxOf {
  std::int64_t operator()(std::uint32_t code) const { return code; }
};

// The additions of a row to one sum array and its counts, in the visiting
// order. Successive subpoints that reach the same element form a run, added
// as one integer sum: the heights are whole numbers of at least 0, so while
// the element stays at or below 2^24 every addition of the run is exact and
// the one addition gives the same bits. A run that would pass 2^24 is added
// subpoint by subpoint.
template <class Target>
class RunSums {
 public:
  RunSums(float* sum, std::int32_t* count, Target target, const RowVisit& visit)
      : sum_(sum), count_(count), target_(target), visit_(visit) {}

  // n subpoints of height h, the first at column c and slot `slot`.
  void add(std::int64_t element, std::int32_t h, std::int32_t n, std::int64_t c,
           std::int32_t slot) {
    if (element != element_) {
      flush(c, slot);
      element_ = element;
      first_c_ = c;
      first_slot_ = slot;
    }
    sum_of_run_ += std::int64_t{h} * n;
    n_ += n;
  }

  // Whether the run is one of `element`: then add_to_run() continues it (the
  // quadrant of a subbox's run is the element of the quadrant run).
  bool extends(std::int64_t element) const { return element == element_; }
  void add_to_run(std::int32_t h, std::int32_t n) {
    sum_of_run_ += std::int64_t{h} * n;
    n_ += n;
  }

  // Ends the run before column c and slot `slot`.
  void flush(std::int64_t c, std::int32_t slot) {
    if (element_ < 0) return;
    count_[element_] = count_[element_] + n_;
    const float s = sum_[element_];
    if (s >= 0.0f && static_cast<double>(s) + static_cast<double>(sum_of_run_) <= kExactLimit) {
      sum_[element_] = s + static_cast<float>(sum_of_run_);
    } else {
      sum_[element_] = replay(s, c, slot);
    }
    element_ = -1;
    sum_of_run_ = 0;
    n_ = 0;
  }

 private:
  static constexpr double kExactLimit = 16777216.0;  // 2^24

  // The run's heights added one by one from s, in the visiting order.
  float replay(float s, std::int64_t end_c, std::int32_t end_slot) const {
    for (std::int64_t c = first_c_; c <= end_c; ++c) {
      const float h = static_cast<float>(visit_.heights[c]);
      const std::int32_t from = c == first_c_ ? first_slot_ : 0;
      const std::int32_t to = c == end_c ? end_slot : visit_.nslot;
      for (std::int32_t slot = from; slot < to; ++slot) {
        const std::uint32_t code = visit_.code(c, slot);
        if (code < kBadBox && target_(code) == element_) s = h + s;
      }
    }
    return s;
  }

  float* sum_;
  std::int32_t* count_;
  Target target_;
  const RowVisit& visit_;
  std::int64_t element_ = -1;
  std::int64_t sum_of_run_ = 0;
  std::int32_t n_ = 0;
  std::int64_t first_c_ = 0;
  std::int32_t first_slot_ = 0;
};

// A row whose heights are all at least 0, in runs; kSlots is the number of
// slots when it is known at compile time (0: v.nslot).
template <std::int32_t kSlots>
void add_row_in_runs(const RowVisit& v, std::int32_t ncol, const std::int64_t quadrant[16],
                     BoxSums& sums) {
  RunSums<QuadrantOf> quadrants(sums.hsb.data(), sums.ndb.data(), QuadrantOf{quadrant}, v);
  RunSums<SubboxOf> subboxes(sums.hssb.data(), sums.ndsb.data(), SubboxOf{}, v);
  const QuadrantOf quadrant_of{quadrant};
  const std::int32_t nslot = kSlots > 0 ? kSlots : v.nslot;
  for (std::int64_t c = 0; c < ncol; ++c) {
    const std::int32_t h = v.heights[c];
    const std::uint32_t first = v.code(c, 0);
    bool same = first < kBadBox;
    for (std::int32_t slot = 1; slot < nslot; ++slot) same &= v.code(c, slot) == first;
    if (same) {
      // The common case: every subpoint of the cell in one subbox, mostly
      // the subbox of the cell before.
      if (subboxes.extends(first)) {
        subboxes.add_to_run(h, nslot);
        quadrants.add_to_run(h, nslot);
      } else {
        quadrants.add(quadrant_of(first), h, nslot, c, 0);
        subboxes.add(first, h, nslot, c, 0);
      }
      continue;
    }
    for (std::int32_t slot = 0; slot < nslot; ++slot) {
      const std::uint32_t code = v.code(c, slot);
      if (code >= kBadBox) continue;
      quadrants.add(quadrant_of(code), h, 1, c, slot);
      subboxes.add(code, h, 1, c, slot);
    }
  }
  quadrants.flush(ncol - 1, nslot);
  subboxes.flush(ncol - 1, nslot);
}

// A row with a negative height: subpoint by subpoint.
void add_row_one_by_one(const RowVisit& v, std::int32_t ncol, const std::int64_t quadrant[16],
                        BoxSums& sums) {
  const QuadrantOf quadrant_of{quadrant};
  float* const hsb = sums.hsb.data();
  std::int32_t* const ndb = sums.ndb.data();
  float* const hssb = sums.hssb.data();
  std::int32_t* const ndsb = sums.ndsb.data();
  for (std::int64_t c = 0; c < ncol; ++c) {
    const float height = static_cast<float>(v.heights[c]);
    for (std::int32_t slot = 0; slot < v.nslot; ++slot) {
      const std::uint32_t code = v.code(c, slot);
      if (code >= kBadBox) continue;
      const std::int64_t q = quadrant_of(code);
      hsb[q] = height + hsb[q];
      ndb[q] = ndb[q] + 1;
      hssb[code] = height + hssb[code];
      ndsb[code] = ndsb[code] + 1;
    }
  }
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
  std::int64_t quadrant[16];
  quadrant_offsets(imjm, quadrant);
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
    if (*std::min_element(row_heights, row_heights + ncol) < 0) {
      add_row_one_by_one(visit, ncol, quadrant, sums);
    } else {
      if (nslot == 4) {
        add_row_in_runs<4>(visit, ncol, quadrant, sums);
      } else {
        add_row_in_runs<0>(visit, ncol, quadrant, sums);
      }
    }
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
