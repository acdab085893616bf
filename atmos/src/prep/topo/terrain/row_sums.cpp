// The sums of a tile row. Every addition is made in the visiting order:
// once a 32-bit sum passes 2^24 the order decides its last bits.
#include "prep/topo/terrain/row_sums.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__OPTIMIZE__)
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

// The additions of a row to one sum array and its counts. Successive
// subpoints that reach the same element form a run, added as one integer
// sum: the heights are whole numbers of at least 0, so while the element
// stays at or below 2^24 every addition of the run is exact and the one
// addition gives the same bits. A run that would pass 2^24 (or meets a
// negative sum from an earlier row) is added subpoint by subpoint.
//
// The runs of a row are listed first and added afterwards: listing them
// takes no branch that depends on the codes, which on a real tile change
// every few cells in no pattern a branch predictor could follow.
//
// A subpoint's position is kSlots*c + slot (column c, slot `slot`). The sum
// and the count of a run share one word, count*2^32 + sum: a row of at most
// kMaxPackedColumns columns keeps the sum below 2^32.
inline constexpr std::int64_t kMaxPackedColumns = 32768;
static_assert(4 * kMaxPackedColumns * 32767 < (std::int64_t{1} << 32));

// The word of n subpoints of height h.
inline std::uint64_t packed(std::int32_t h, std::int32_t n) {
  return (std::uint64_t(n) << 32) + std::uint64_t(h) * std::uint64_t(n);
}

// Codes below 2^31 are the packed boxes; the two marks are negative as
// int32, so a signed test tells them apart. Quadrant indices are below 2^29.
static_assert(kMaxPackedBoxes * 16 <= (std::int64_t{1} << 31));
static_assert(static_cast<std::int32_t>(kNoBox) < 0 && static_cast<std::int32_t>(kBadBox) < 0);

// A run: its element, the position of its first subpoint and its word. It
// ends where the next run of the list begins.
struct Run {
  std::uint32_t element;
  std::int32_t first;
  std::uint64_t acc;
};

// The list of the runs of one sum array. Slot 0 of the list is a run of no
// element (kNoBox) that the first subpoint ends.
class RunList {
 public:
  explicit RunList(Run* runs) : runs_(runs) {}

  // A subpoint of word x of `element` at position pos, or of no element
  // when `valid` is false.
  [[gnu::always_inline]] void add(std::uint32_t element, bool valid, std::uint64_t x,
                                  std::int32_t pos) {
    // Masks rather than conditions: the compiler would make branches of
    // those.
    const std::uint32_t starts = 0u - static_cast<std::uint32_t>(valid & (element != element_));
    const std::uint64_t starts64 = 0 - std::uint64_t{starts & 1u};
    const std::uint64_t valid64 = 0 - std::uint64_t{valid};
    runs_[n_] = Run{element_, first_, acc_};
    n_ += starts & 1u;
    element_ ^= (element_ ^ element) & starts;
    first_ ^= (first_ ^ pos) & static_cast<std::int32_t>(starts);
    acc_ = (acc_ & ~starts64) + (x & valid64);
  }

  // Subpoints of word x of the element of the last subpoint added.
  [[gnu::always_inline]] void add_to_run(std::uint64_t x) { acc_ += x; }

  // Ends the list; returns the number of runs, which are runs_[1..n].
  std::int64_t finish() {
    runs_[n_] = Run{element_, first_, acc_};
    return n_;
  }

 private:
  Run* runs_;
  std::int64_t n_ = 0;
  std::uint32_t element_ = kNoBox;
  std::int32_t first_ = 0;
  std::uint64_t acc_ = 0;
};

// Adds the runs runs[1..n] of a row of ncol columns to the sum and count
// arrays, in their order.
template <class Target, std::int32_t kSlots>
void add_runs(const Run* runs, std::int64_t n, std::int64_t ncol, float* sum, std::int32_t* count,
              Target target, const RowVisit& v) {
  constexpr double kExactLimit = 16777216.0;  // 2^24
  for (std::int64_t i = 1; i <= n; ++i) {
    const Run& r = runs[i];
    count[r.element] = count[r.element] + static_cast<std::int32_t>(r.acc >> 32);
    const auto total = static_cast<std::int64_t>(r.acc & 0xFFFFFFFFu);
    float s = sum[r.element];
    if (s >= 0.0f && static_cast<double>(s) + static_cast<double>(total) <= kExactLimit)
        [[likely]] {
      sum[r.element] = s + static_cast<float>(total);
      continue;
    }
    // One by one in the visiting order.
    const std::int64_t end = i < n ? runs[i + 1].first : kSlots * ncol;
    for (std::int64_t pos = r.first; pos < end; ++pos) {
      const std::int64_t c = pos / kSlots;
      const std::uint32_t code = v.code(c, static_cast<std::int32_t>(pos % kSlots));
      if (code < kBadBox && target(code) == r.element) s = static_cast<float>(v.heights[c]) + s;
    }
    sum[r.element] = s;
  }
}

// Cell c of a row continues the run of the cell before when every slot of
// it has one code, below kBadBox, which is also the code of the last slot of
// cell c-1: the cell then adds its height nslot times to the runs of both
// sum arrays and changes nothing else. Only the other cells, the breaks,
// need the work of add_cell(); between two breaks the runs grow by a
// difference of the row's prefix sums.
//
// The marks of the breaks: bit c of word c/64 is set where cell c is a break;
// cell 0 is one, and so is every bit from ncol on (the walk ends there).

template <std::int32_t kSlots>
bool continues(const RowVisit& v, std::int64_t c) {
  const std::uint32_t first = v.code(c, 0);
  bool same = first < kBadBox && first == v.code(c - 1, kSlots - 1);
  for (std::int32_t slot = 1; slot < kSlots; ++slot) same &= v.code(c, slot) == first;
  return same;
}

// Words of the marks of a row of ncol cells.
std::int64_t break_words(std::int64_t ncol) {
  return ncol / 64 + 1;
}

template <std::int32_t kSlots>
void mark_breaks_portable(const RowVisit& v, std::int32_t ncol, std::uint64_t* breaks) {
  const std::int64_t nwords = break_words(ncol);
  for (std::int64_t w = 0; w < nwords; ++w) {
    std::uint64_t word = 0;
    for (std::int64_t j = 0; j < 64; ++j) {
      const std::int64_t c = 64 * w + j;
      const bool cont = c > 0 && c < ncol && continues<kSlots>(v, c);
      word |= std::uint64_t{!cont} << j;
    }
    breaks[w] = word;
  }
}

#if defined(__x86_64__) && defined(__OPTIMIZE__)
// The unoptimised build keeps to the portable marks, as subpoint_codes does
// with its kernels.
#define PREP_HAVE_AVX2_SUMS 1
// Eight cells at a time: the codes of each slot and those of the last slot
// one cell back, compared lane by lane; the lanes' results form a byte of
// the marks (little-endian, so byte g/8 of the words holds cells g to g+7).
template <std::int32_t kSlots>
[[gnu::target("avx2")]] void mark_breaks_avx2(const RowVisit& v, std::int32_t ncol,
                                              std::uint64_t* breaks) {
  const std::int64_t nwords = break_words(ncol);
  auto* const bytes = reinterpret_cast<unsigned char*>(breaks);
  std::memset(bytes, 0xFF, static_cast<std::size_t>(nwords) * 8);
  const std::uint32_t* const s0 = v.codes;
  const std::uint32_t* const last_back = v.codes + v.stride * (kSlots - 1) - 1;
  const __m256i minus_one = _mm256_set1_epi32(-1);
  // The first group has no cell before it: its cells one by one.
  unsigned first = 1;
  for (std::int64_t c = 1; c < 8 && c < ncol; ++c) {
    first |= static_cast<unsigned>(!continues<kSlots>(v, c)) << c;
  }
  if (ncol < 8) first |= 0xFFu << ncol;
  bytes[0] = static_cast<unsigned char>(first);
  for (std::int64_t g = 8; g < ncol; g += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + g));
    const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last_back + g));
    __m256i same = _mm256_and_si256(_mm256_cmpgt_epi32(a, minus_one), _mm256_cmpeq_epi32(a, back));
    for (std::int32_t slot = 1; slot < kSlots; ++slot) {
      const __m256i b =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + v.stride * slot + g));
      same = _mm256_and_si256(same, _mm256_cmpeq_epi32(a, b));
    }
    unsigned marks = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 0xFFu;
    if (ncol - g < 8) marks |= (0xFFu << (ncol - g)) & 0xFFu;
    bytes[g / 8] = static_cast<unsigned char>(marks);
  }
}
#endif

// The first break at or after cell `from` (there is one: bit ncol is set).
inline std::int64_t next_break(const std::uint64_t* breaks, std::int64_t from) {
  std::int64_t w = from >> 6;
  std::uint64_t word = breaks[w] & (~std::uint64_t{0} << (from & 63));
  while (word == 0) word = breaks[++w];
  return 64 * w + std::countr_zero(word);
}

// The subpoints of cell c in the visiting order.
template <std::int32_t kSlots>
[[gnu::always_inline]] inline void add_cell(const RowVisit& v, std::int64_t c,
                                            const std::int32_t quadrant[16], RunList& quadrants,
                                            RunList& subboxes) {
  const std::uint64_t x = packed(v.heights[c], 1);
  for (std::int32_t slot = 0; slot < kSlots; ++slot) {
    const std::uint32_t code = v.code(c, slot);
    const bool valid = static_cast<std::int32_t>(code) >= 0;
    // Of no use for a mark, and then not used.
    const std::uint32_t q = (code >> 4) + static_cast<std::uint32_t>(quadrant[code & 15u]);
    const auto pos = static_cast<std::int32_t>(kSlots * c + slot);
    quadrants.add(q, valid, x, pos);
    subboxes.add(code, valid, x, pos);
  }
}

// A row whose heights are all at least 0, from the marks of its breaks and the
// prefix sums of its heights (prefix[c] = heights[0] + ... + heights[c-1]).
template <std::int32_t kSlots>
void add_row_in_runs(const RowVisit& v, std::int32_t ncol, const std::int64_t quadrant[16],
                     const std::int32_t* prefix, const std::uint64_t* breaks, Run* quadrant_runs,
                     Run* subbox_runs, BoxSums& sums) {
  std::int32_t quadrant32[16];
  for (std::int32_t i = 0; i < 16; ++i) quadrant32[i] = static_cast<std::int32_t>(quadrant[i]);
  RunList quadrants(quadrant_runs);
  RunList subboxes(subbox_runs);
  std::int64_t from = 0;
  for (;;) {
    const std::int64_t b = next_break(breaks, from);
    // Cells from..b-1 continue the run (none if b == from; from > 0 if not,
    // as cell 0 is a break).
    const std::uint64_t x =
        (std::uint64_t(kSlots * (b - from)) << 32) +
        std::uint64_t(kSlots) * static_cast<std::uint32_t>(prefix[b] - prefix[from]);
    quadrants.add_to_run(x);
    subboxes.add_to_run(x);
    if (b >= ncol) break;
    add_cell<kSlots>(v, b, quadrant32, quadrants, subboxes);
    from = b + 1;
  }
  add_runs<QuadrantOf, kSlots>(quadrant_runs, quadrants.finish(), ncol, sums.hsb.data(),
                               sums.ndb.data(), QuadrantOf{quadrant}, v);
  add_runs<SubboxOf, kSlots>(subbox_runs, subboxes.finish(), ncol, sums.hssb.data(),
                             sums.ndsb.data(), SubboxOf{}, v);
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

template <std::int32_t kSlots>
void add_row(SumKernel kernel, const RowVisit& v, std::int32_t ncol,
             const std::int64_t quadrant[16], const std::int32_t* prefix, std::uint64_t* breaks,
             Run* quadrant_runs, Run* subbox_runs, BoxSums& sums) {
#if defined(PREP_HAVE_AVX2_SUMS)
  if (kernel == SumKernel::avx2) {
    mark_breaks_avx2<kSlots>(v, ncol, breaks);
  } else {
    mark_breaks_portable<kSlots>(v, ncol, breaks);
  }
#else
  (void)kernel;
  mark_breaks_portable<kSlots>(v, ncol, breaks);
#endif
  add_row_in_runs<kSlots>(v, ncol, quadrant, prefix, breaks, quadrant_runs, subbox_runs, sums);
}

}  // namespace

bool sum_kernel_available(SumKernel kernel) {
  if (kernel == SumKernel::portable) return true;
#if defined(PREP_HAVE_AVX2_SUMS)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

RowSums::RowSums(std::int32_t imjm, std::int32_t ncol)
    : prefix_(std::clamp<std::int64_t>(ncol, 0, kMaxPackedColumns) + 1),
      breaks_(break_words(std::clamp<std::int64_t>(ncol, 0, kMaxPackedColumns))),
      runs_(2 * (4 * std::clamp<std::int64_t>(ncol, 0, kMaxPackedColumns) + 2) * sizeof(Run) /
            sizeof(std::uint64_t)) {
  quadrant_offsets(imjm, quadrant_);
}

void RowSums::add(const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  static const SumKernel best =
      sum_kernel_available(SumKernel::avx2) ? SumKernel::avx2 : SumKernel::portable;
  add_with(best, v, ncol, sums);
}

void RowSums::add_with(SumKernel kernel, const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  if (ncol <= 0) return;
  if (ncol > kMaxPackedColumns) {
    add_row_one_by_one(v, ncol, quadrant_, sums);
    return;
  }
  std::int32_t* const prefix = prefix_.data();
  std::int32_t sum = 0;
  std::int32_t any_negative = 0;
  prefix[0] = 0;
  for (std::int32_t c = 0; c < ncol; ++c) {
    any_negative |= v.heights[c];
    sum += v.heights[c];
    prefix[c + 1] = sum;
  }
  if (any_negative < 0) {
    add_row_one_by_one(v, ncol, quadrant_, sums);
    return;
  }
  std::uint64_t* const breaks = breaks_.data();
  // A run begins at a subpoint of a break at most, and each list has its
  // empty run first and its last one written at the end.
  Run* const runs = reinterpret_cast<Run*>(runs_.data());
  const std::int64_t run_room = 4 * std::int64_t{ncol} + 2;
  switch (v.nslot) {
    case 1:
      add_row<1>(kernel, v, ncol, quadrant_, prefix, breaks, runs, runs + run_room, sums);
      break;
    case 2:
      add_row<2>(kernel, v, ncol, quadrant_, prefix, breaks, runs, runs + run_room, sums);
      break;
    case 3:
      add_row<3>(kernel, v, ncol, quadrant_, prefix, breaks, runs, runs + run_room, sums);
      break;
    default:
      add_row<4>(kernel, v, ncol, quadrant_, prefix, breaks, runs, runs + run_room, sums);
      break;
  }
}

}  // namespace prep
