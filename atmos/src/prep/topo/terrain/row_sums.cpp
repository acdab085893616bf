// The sums of a tile row. Every addition is made in the visiting order:
// once a 32-bit sum passes 2^24 the order decides its last bits.
#include "prep/topo/terrain/row_sums.hpp"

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
  // n subpoints whose heights sum to `sum`, continuing the run.
  void add_sum_to_run(std::int64_t sum, std::int32_t n) {
    sum_of_run_ += sum;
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

// Cell c of a row continues the runs of the cell before when every slot of
// it has one code, below kBadBox, which is also the code of the last slot of
// cell c-1: the runs of both sum arrays then hold that code's element, so the
// cell adds its height nslot times to both and changes nothing else. Only
// the other cells, the breaks, need the scalar work of add_cell(); between
// two breaks the runs grow by a difference of the row's prefix sums.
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

// The subpoints of cell c in the visiting order.
template <std::int32_t kSlots>
inline void add_cell(const RowVisit& v, std::int64_t c, const QuadrantOf& quadrant_of,
                     RunSums<QuadrantOf>& quadrants, RunSums<SubboxOf>& subboxes) {
  const std::int32_t h = v.heights[c];
  const std::uint32_t first = v.code(c, 0);
  bool same = first < kBadBox;
  for (std::int32_t slot = 1; slot < kSlots; ++slot) same &= v.code(c, slot) == first;
  if (same) {
    if (subboxes.extends(first)) {
      subboxes.add_to_run(h, kSlots);
      quadrants.add_to_run(h, kSlots);
    } else {
      quadrants.add(quadrant_of(first), h, kSlots, c, 0);
      subboxes.add(first, h, kSlots, c, 0);
    }
    return;
  }
  for (std::int32_t slot = 0; slot < kSlots; ++slot) {
    const std::uint32_t code = v.code(c, slot);
    if (code >= kBadBox) continue;
    quadrants.add(quadrant_of(code), h, 1, c, slot);
    subboxes.add(code, h, 1, c, slot);
  }
}

// A row whose heights are all at least 0, in runs, from its marks and the
// prefix sums of its heights (prefix[c] = heights[0] + ... + heights[c-1]).
template <std::int32_t kSlots>
void add_row_in_runs(const RowVisit& v, std::int32_t ncol, const std::int64_t quadrant[16],
                     const std::int64_t* prefix, const std::uint64_t* breaks, BoxSums& sums) {
  RunSums<QuadrantOf> quadrants(sums.hsb.data(), sums.ndb.data(), QuadrantOf{quadrant}, v);
  RunSums<SubboxOf> subboxes(sums.hssb.data(), sums.ndsb.data(), SubboxOf{}, v);
  const QuadrantOf quadrant_of{quadrant};
  std::int64_t from = 0;
  for (;;) {
    const std::int64_t b = next_break(breaks, from);
    if (b > from) {
      // Cells from..b-1 continue the runs (from > 0: cell 0 is a break).
      const std::int64_t sum = kSlots * (prefix[b] - prefix[from]);
      const auto n = static_cast<std::int32_t>(kSlots * (b - from));
      quadrants.add_sum_to_run(sum, n);
      subboxes.add_sum_to_run(sum, n);
    }
    if (b >= ncol) break;
    add_cell<kSlots>(v, b, quadrant_of, quadrants, subboxes);
    from = b + 1;
  }
  quadrants.flush(ncol - 1, kSlots);
  subboxes.flush(ncol - 1, kSlots);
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
             const std::int64_t quadrant[16], const std::int64_t* prefix, std::uint64_t* breaks,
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
    : ncol_(std::max<std::int32_t>(ncol, 0)), prefix_(ncol_ + 1), breaks_(break_words(ncol_)) {
  quadrant_offsets(imjm, quadrant_);
}

void RowSums::add(const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  static const SumKernel best =
      sum_kernel_available(SumKernel::avx2) ? SumKernel::avx2 : SumKernel::portable;
  add_with(best, v, ncol, sums);
}

void RowSums::add_with(SumKernel kernel, const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  if (ncol <= 0) return;
  std::int64_t* const prefix = prefix_.data();
  std::int64_t sum = 0;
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
