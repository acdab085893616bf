// The sums of a tile row.
//
// Below 2^24 a 32-bit sum of whole heights is exact whatever the order of
// its additions, so a row is first added in any order: slot by slot, each
// run of equal codes as one integer sum. Where an element would pass 2^24
// (or holds a negative sum from an earlier row), the order decides its last
// bits: the row's additions are taken back, exactly, and the row is added
// again in the visiting order (rows north to south, columns west to east,
// then the slots).
#include "prep/topo/terrain/row_sums.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The runs of equal codes in one slot's row of codes: the first column of
// each, then ncol. Returns their number.
[[gnu::always_inline]] inline std::int32_t run_starts_scalar(const std::uint32_t* codes,
                                                             std::int32_t ncol,
                                                             std::int32_t* starts) {
  std::int32_t n = 0;
  starts[n++] = 0;
  for (std::int32_t c = 1; c < ncol; ++c) {
    starts[n] = c;
    n += codes[c] != codes[c - 1] ? 1 : 0;
  }
  starts[n] = ncol;
  return n;
}

// The prefix sums of a row's heights, prefix[c] the sum of the first c;
// returns the lowest height.
[[gnu::always_inline]] inline std::int32_t prefix_sums_scalar(const std::int16_t* h,
                                                              std::int32_t ncol,
                                                              std::int32_t* prefix) {
  std::int32_t lowest = h[0];
  prefix[0] = 0;
  for (std::int32_t c = 0; c < ncol; ++c) {
    prefix[c + 1] = prefix[c] + h[c];
    lowest = std::min<std::int32_t>(lowest, h[c]);
  }
  return lowest;
}

// Built at every optimisation level: the AVX2 forms pass no vector to a
// function built for the base instruction set.
#if defined(__x86_64__)
#define PREP_HAVE_AVX2_SUMS 1

// The same 8 columns at a time: the sums within each group by shifts, then
// the group's running total.
[[gnu::target("avx2")]] std::int32_t prefix_sums_avx2(const std::int16_t* h, std::int32_t ncol,
                                                      std::int32_t* prefix) {
  prefix[0] = 0;
  __m256i lowest = _mm256_set1_epi32(h[0]);
  __m256i carry = _mm256_setzero_si256();
  const __m256i last = _mm256_set1_epi32(7);
  std::int32_t c = 0;
  for (; c + 8 <= ncol; c += 8) {
    __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + c)));
    lowest = _mm256_min_epi32(lowest, x);
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    // The low half's total, added to the high half.
    const __m256i low_total = _mm256_shuffle_epi32(_mm256_permute2x128_si256(x, x, 0x08), 0xFF);
    x = _mm256_add_epi32(x, low_total);
    x = _mm256_add_epi32(x, carry);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + c + 1), x);
    carry = _mm256_permutevar8x32_epi32(x, last);
  }
  std::int32_t low[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), lowest);
  std::int32_t m = *std::min_element(low, low + 8);
  for (; c < ncol; ++c) {
    prefix[c + 1] = prefix[c] + h[c];
    m = std::min<std::int32_t>(m, h[c]);
  }
  return m;
}

// For each 8-bit mask, the lanes of its set bits in order (a left-pack).
struct PackTable {
  std::uint32_t lanes[256][8];
  constexpr PackTable() : lanes() {
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int l = 0; l < 8; ++l) {
        if ((m >> l) & 1) lanes[m][k++] = static_cast<std::uint32_t>(l);
      }
    }
  }
};
constexpr PackTable kPack;

// The same runs, 8 columns at a time: the columns whose code differs from
// the one before, packed to the front with the table.
[[gnu::target("avx2")]] std::int32_t run_starts_avx2(const std::uint32_t* codes, std::int32_t ncol,
                                                     std::int32_t* starts) {
  if (ncol < 9) return run_starts_scalar(codes, ncol, starts);
  std::int32_t n = 0;
  starts[n++] = 0;
  // Columns 1..7 one by one, then groups of 8 from column 8 whose previous
  // codes start at column 7.
  for (std::int32_t c = 1; c < 8; ++c) {
    starts[n] = c;
    n += codes[c] != codes[c - 1] ? 1 : 0;
  }
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  std::int32_t c = 8;
  for (; c + 8 <= ncol; c += 8) {
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + c));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + c - 1));
    const __m256i same = _mm256_cmpeq_epi32(now, before);
    const auto m = static_cast<unsigned>(~_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 0xFFu;
    const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPack.lanes[m]));
    const __m256i columns = _mm256_add_epi32(_mm256_set1_epi32(c), step);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(starts + n),
                        _mm256_permutevar8x32_epi32(columns, lanes));
    n += std::popcount(m);
  }
  for (; c < ncol; ++c) {
    starts[n] = c;
    n += codes[c] != codes[c - 1] ? 1 : 0;
  }
  starts[n] = ncol;
  return n;
}
#endif

// One run's addition to a sum and a count, when the sum stays exact. Every
// 32-bit sum of whole heights is whole; from a sum of at least 0, the sum
// plus the run's total rounds to a value below 2^24 only when the exact
// value is below 2^24, and then it is that value.
[[gnu::always_inline]] inline bool add_exactly(float* sum, std::int32_t* count, std::int64_t e,
                                               std::int32_t total, std::int32_t n) {
  const float s = sum[e];
  const float t = s + static_cast<float>(total);
  if (!((s >= 0.0f) & (t < 16777216.0f))) return false;
  sum[e] = t;
  count[e] = count[e] + n;
  return true;
}

[[gnu::always_inline]] inline void take_back(float* sum, std::int32_t* count, std::int64_t e,
                                             std::int32_t total, std::int32_t n) {
  sum[e] = sum[e] - static_cast<float>(total);
  count[e] = count[e] - n;
}

}  // namespace

RowSums::RowSums(std::int32_t imjm, std::int32_t ncol) {
  quadrant_offsets(imjm, quadrant_);
  const std::int32_t n = std::max(ncol, 1);
  prefix_.acquire(n + 1);
  starts_.acquire(std::int64_t{4} * (n + 8));
  nstart_.acquire(4);
}

bool sum_kernel_available(SumKernel kernel) {
  if (kernel == SumKernel::portable) return true;
#if defined(PREP_HAVE_AVX2_SUMS)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void RowSums::add(const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  static const SumKernel best =
      sum_kernel_available(SumKernel::avx2) ? SumKernel::avx2 : SumKernel::portable;
  add_with(best, v, ncol, sums);
}

void RowSums::add_with(SumKernel kernel, const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  if (ncol <= 0) return;
  // Heights of at most 32767 over at most kMaxColumns columns: the prefix
  // sums fit 32 bits.
  constexpr std::int32_t kMaxColumns = 65535;
  static_assert(std::int64_t{kMaxColumns} * 32767 < (std::int64_t{1} << 31));
  if (static_cast<std::int64_t>(prefix_.size()) < std::int64_t{ncol} + 1 || ncol > kMaxColumns) {
    add_row_one_by_one(v, ncol, quadrant_, sums);
    return;
  }
  std::int32_t* const prefix = prefix_.data();
  std::int32_t lowest = 0;
#if defined(PREP_HAVE_AVX2_SUMS)
  if (kernel == SumKernel::avx2) {
    lowest = prefix_sums_avx2(v.heights, ncol, prefix);
  } else {
    lowest = prefix_sums_scalar(v.heights, ncol, prefix);
  }
#else
  lowest = prefix_sums_scalar(v.heights, ncol, prefix);
#endif
  if (lowest < 0) {
    add_row_one_by_one(v, ncol, quadrant_, sums);
    return;
  }

  const std::int32_t nslot = std::min(v.nslot, 4);
  const std::int64_t room = std::int64_t{ncol} + 8;
  for (std::int32_t slot = 0; slot < nslot; ++slot) {
    const std::uint32_t* const codes = v.codes + v.stride * slot;
    std::int32_t* const starts = starts_.data() + room * slot;
#if defined(PREP_HAVE_AVX2_SUMS)
    if (kernel == SumKernel::avx2) {
      nstart_.data()[slot] = run_starts_avx2(codes, ncol, starts);
      continue;
    }
#endif
    (void)kernel;
    nstart_.data()[slot] = run_starts_scalar(codes, ncol, starts);
  }

  // Slot by slot, run by run; on the first addition that would not be
  // exact, the additions made so far are taken back.
  float* const hsb = sums.hsb.data();
  std::int32_t* const ndb = sums.ndb.data();
  float* const hssb = sums.hssb.data();
  std::int32_t* const ndsb = sums.ndsb.data();
  const QuadrantOf quadrant_of{quadrant_};
  for (std::int32_t slot = 0; slot < nslot; ++slot) {
    const std::uint32_t* const codes = v.codes + v.stride * slot;
    const std::int32_t* const starts = starts_.data() + room * slot;
    const std::int32_t nrun = nstart_.data()[slot];
    for (std::int32_t r = 0; r < nrun; ++r) {
      const std::int32_t a = starts[r];
      const std::int32_t b = starts[r + 1];
      const std::uint32_t code = codes[a];
      if (code >= kBadBox) continue;
      const std::int32_t total = prefix[b] - prefix[a];
      const std::int32_t n = b - a;
      const std::int64_t q = quadrant_of(code);
      if (add_exactly(hssb, ndsb, code, total, n)) {
        if (add_exactly(hsb, ndb, q, total, n)) continue;
        take_back(hssb, ndsb, code, total, n);
      }
      // Back to the sums before the row, in the reverse order of the
      // additions, each subtraction exact; then the row in the visiting
      // order.
      for (std::int32_t back_slot = slot; back_slot >= 0; --back_slot) {
        const std::uint32_t* const bcodes = v.codes + v.stride * back_slot;
        const std::int32_t* const bstarts = starts_.data() + room * back_slot;
        for (std::int32_t br = (back_slot == slot ? r : nstart_.data()[back_slot]) - 1; br >= 0;
             --br) {
          const std::int32_t ba = bstarts[br];
          const std::int32_t bb = bstarts[br + 1];
          const std::uint32_t bcode = bcodes[ba];
          if (bcode >= kBadBox) continue;
          const std::int32_t btotal = prefix[bb] - prefix[ba];
          take_back(hsb, ndb, quadrant_of(bcode), btotal, bb - ba);
          take_back(hssb, ndsb, bcode, btotal, bb - ba);
        }
      }
      if (v.nslot == 4) {
        add_row_in_runs<4>(v, ncol, quadrant_, sums);
      } else {
        add_row_in_runs<0>(v, ncol, quadrant_, sums);
      }
      return;
    }
  }
}

}  // namespace prep
