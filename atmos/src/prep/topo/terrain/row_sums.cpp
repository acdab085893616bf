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

// The additions of a row to one sum array and its counts. The heights are
// whole numbers of at least 0, so while an element stays at or below 2^24
// every addition to it is exact, in any order: the subpoints of an element
// can then be summed as integers and added at once, with the bits of adding
// them one by one in the visiting order. An element whose sum would pass
// 2^24 (or holds a negative sum from an earlier row) takes its subpoints one
// by one in the visiting order instead.
//
// Two elements are open at a time, each with the integer sum and count of
// its subpoints since it opened: the subpoints of a row come in runs of one
// element, and where two runs meet, their subpoints alternate for a cell or
// two. A subpoint of neither open element closes the one used less
// recently. An element is open without a break from its first subpoint, so
// the subpoints of it from there to where it closes are all in its sums.
//
// A subpoint's position is kSlots*c + slot (column c, slot `slot`). The sum
// and the count of an open element share one word, count*2^32 + sum: a row
// of at most kMaxPackedColumns columns keeps the sum below 2^32. The members
// are plain values, not arrays, so that they can stay in registers.
inline constexpr std::int64_t kMaxPackedColumns = 32768;
static_assert(4 * kMaxPackedColumns * 32767 < (std::int64_t{1} << 32));

// The word of n subpoints of height h.
inline std::uint64_t packed(std::int32_t h, std::int32_t n) {
  return (std::uint64_t(n) << 32) + std::uint64_t(h) * std::uint64_t(n);
}

// Adds the word `acc` of `element`, open from position `first` to before
// position `end`, to its sum and count.
template <class Target, std::int32_t kSlots>
[[gnu::noinline]] void close_element(float* sum, std::int32_t* count, Target target,
                                     const RowVisit& v, std::int64_t element, std::uint64_t acc,
                                     std::int64_t first, std::int64_t end) {
  constexpr double kExactLimit = 16777216.0;  // 2^24
  if (element < 0) return;
  count[element] = count[element] + static_cast<std::int32_t>(acc >> 32);
  const auto total = static_cast<std::int64_t>(acc & 0xFFFFFFFFu);
  float s = sum[element];
  if (s >= 0.0f && static_cast<double>(s) + static_cast<double>(total) <= kExactLimit) {
    sum[element] = s + static_cast<float>(total);
    return;
  }
  // One by one in the visiting order.
  for (std::int64_t pos = first; pos < end; ++pos) {
    const std::int64_t c = pos / kSlots;
    const std::uint32_t code = v.code(c, static_cast<std::int32_t>(pos % kSlots));
    if (code < kBadBox && target(code) == element) s = static_cast<float>(v.heights[c]) + s;
  }
  sum[element] = s;
}

template <class Target, std::int32_t kSlots>
class OpenSums {
 public:
  OpenSums(float* sum, std::int32_t* count, Target target, const RowVisit& visit)
      : sum_(sum), count_(count), target_(target), visit_(visit) {}

  bool is_open(std::int64_t element) const { return element == element0_ || element == element1_; }

  // Makes `element` open, closing the one used less recently if it is not;
  // pos: the position of its subpoint.
  [[gnu::always_inline]] void open(std::int64_t element, std::int64_t pos) {
    if (!is_open(element)) reopen(element, pos);
  }

  // The subpoints of word x of `element`, which is open.
  [[gnu::always_inline]] void add_open(std::int64_t element, std::uint64_t x) {
    const std::uint64_t in1 = 0 - std::uint64_t{element == element1_};
    acc0_ += x & ~in1;
    acc1_ += x & in1;
    last1_ = in1;
  }

  // Subpoints of word x of the element of the last subpoint added.
  [[gnu::always_inline]] void add_to_last(std::uint64_t x) {
    acc0_ += x & ~last1_;
    acc1_ += x & last1_;
  }

  // Closes both elements at the end of a row of ncol columns.
  void close_all(std::int64_t ncol) {
    const std::int64_t end = kSlots * ncol;
    close_element<Target, kSlots>(sum_, count_, target_, visit_, element0_, acc0_, first0_, end);
    close_element<Target, kSlots>(sum_, count_, target_, visit_, element1_, acc1_, first1_, end);
  }

 private:
  // Closes the element used less recently and opens `element` in its place.
  void reopen(std::int64_t element, std::int64_t pos) {
    if (last1_ != 0) {
      close_element<Target, kSlots>(sum_, count_, target_, visit_, element0_, acc0_, first0_, pos);
      element0_ = element;
      acc0_ = 0;
      first0_ = pos;
    } else {
      close_element<Target, kSlots>(sum_, count_, target_, visit_, element1_, acc1_, first1_, pos);
      element1_ = element;
      acc1_ = 0;
      first1_ = pos;
    }
  }

  float* sum_;
  std::int32_t* count_;
  Target target_;
  const RowVisit& visit_;
  std::int64_t element0_ = -1, element1_ = -1;  // -1: none
  std::uint64_t acc0_ = 0, acc1_ = 0;
  std::int64_t first0_ = 0, first1_ = 0;
  std::uint64_t last1_ = 0;  // all ones when element1_ was used last
};

// Cell c of a row continues the run of the cell before when every slot of
// it has one code, below kBadBox, which is also the code of the last slot of
// cell c-1: the element of that code, and its quadrant, are then the ones
// used last in both open sums, so the cell adds its height nslot times to
// them and changes nothing else. Only the other cells, the breaks, need the
// scalar work of add_cell(); between two breaks the open sums grow by a
// difference of the row's prefix sums.
//
// The marks of the breaks: bit c of word c/64 is set where cell c is a break;
// cell 0 is one, and so is every bit from ncol on (the walk ends there).

// Codes below 2^31 are the packed boxes; the two marks are negative as
// int32, so a signed test tells them apart.
static_assert(kMaxPackedBoxes * 16 <= (std::int64_t{1} << 31));
static_assert(static_cast<std::int32_t>(kNoBox) < 0 && static_cast<std::int32_t>(kBadBox) < 0);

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

// The subpoints of cell c in the visiting order, slot by slot (a cell of one
// code too: a branch on that would be mispredicted often). The quadrant of
// an open subbox is open: the quadrants used since the subbox's last
// subpoint are at most its own and that of the other open subbox.
template <std::int32_t kSlots>
[[gnu::always_inline]] inline void add_cell(const RowVisit& v, std::int64_t c,
                                            const QuadrantOf& quadrant_of,
                                            OpenSums<QuadrantOf, kSlots>& quadrants,
                                            OpenSums<SubboxOf, kSlots>& subboxes) {
  const std::uint64_t x = packed(v.heights[c], 1);
  for (std::int32_t slot = 0; slot < kSlots; ++slot) {
    const std::uint32_t code = v.code(c, slot);
    if (code >= kBadBox) [[unlikely]]
      continue;
    const std::int64_t quadrant = quadrant_of(code);
    if (!subboxes.is_open(code)) [[unlikely]] {
      subboxes.open(code, kSlots * c + slot);
      quadrants.open(quadrant, kSlots * c + slot);
    }
    quadrants.add_open(quadrant, x);
    subboxes.add_open(code, x);
  }
}

// A row whose heights are all at least 0, from the marks of its breaks and the
// prefix sums of its heights (prefix[c] = heights[0] + ... + heights[c-1]).
template <std::int32_t kSlots>
void add_row_in_runs(const RowVisit& v, std::int32_t ncol, const std::int64_t quadrant[16],
                     const std::int32_t* prefix, const std::uint64_t* breaks, BoxSums& sums) {
  OpenSums<QuadrantOf, kSlots> quadrants(sums.hsb.data(), sums.ndb.data(), QuadrantOf{quadrant}, v);
  OpenSums<SubboxOf, kSlots> subboxes(sums.hssb.data(), sums.ndsb.data(), SubboxOf{}, v);
  const QuadrantOf quadrant_of{quadrant};
  std::int64_t from = 0;
  for (;;) {
    const std::int64_t b = next_break(breaks, from);
    // Cells from..b-1 continue the run (none if b == from; from > 0 if not,
    // as cell 0 is a break).
    const std::uint64_t x =
        (std::uint64_t(kSlots * (b - from)) << 32) +
        std::uint64_t(kSlots) * static_cast<std::uint32_t>(prefix[b] - prefix[from]);
    quadrants.add_to_last(x);
    subboxes.add_to_last(x);
    if (b >= ncol) break;
    add_cell<kSlots>(v, b, quadrant_of, quadrants, subboxes);
    from = b + 1;
  }
  quadrants.close_all(ncol);
  subboxes.close_all(ncol);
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
             BoxSums& sums) {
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
  add_row_in_runs<kSlots>(v, ncol, quadrant, prefix, breaks, sums);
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
      breaks_(break_words(std::clamp<std::int64_t>(ncol, 0, kMaxPackedColumns))) {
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
  switch (v.nslot) {
    case 1:
      add_row<1>(kernel, v, ncol, quadrant_, prefix, breaks, sums);
      break;
    case 2:
      add_row<2>(kernel, v, ncol, quadrant_, prefix, breaks, sums);
      break;
    case 3:
      add_row<3>(kernel, v, ncol, quadrant_, prefix, breaks, sums);
      break;
    default:
      add_row<4>(kernel, v, ncol, quadrant_, prefix, breaks, sums);
      break;
  }
}

}  // namespace prep
