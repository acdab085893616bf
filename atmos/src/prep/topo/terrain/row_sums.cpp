// The sums of a tile row. Every addition is made in the visiting order:
// once a 32-bit sum passes 2^24 the order decides its last bits.
#include "prep/topo/terrain/row_sums.hpp"

#include <algorithm>
#include <cstdint>

#include "prep/topo/terrain/subpoint_codes.hpp"

namespace prep {
namespace {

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

RowSums::RowSums(std::int32_t imjm, std::int32_t /*ncol*/) {
  quadrant_offsets(imjm, quadrant_);
}

void RowSums::add(const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  if (*std::min_element(v.heights, v.heights + ncol) < 0) {
    add_row_one_by_one(v, ncol, quadrant_, sums);
  } else if (v.nslot == 4) {
    add_row_in_runs<4>(v, ncol, quadrant_, sums);
  } else {
    add_row_in_runs<0>(v, ncol, quadrant_, sums);
  }
}

}  // namespace prep
