// The sums of a row against the heights added one by one in the visiting
// order: every count and every float sum must have the same bits, with each
// kernel, on rows made to reach the edges of the run search.
#include "prep/topo/terrain/row_sums.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "prep/topo/terrain/placement.hpp"
#include "prep/topo/terrain/subpoint_codes.hpp"

namespace prep {
namespace {

constexpr std::int32_t kImjm = 8;  // boxes: codes 0..127

// The code of subbox `sub` (0..15) of box k (1..kImjm).
constexpr std::uint32_t box(std::int32_t k, std::int32_t sub) {
  return static_cast<std::uint32_t>(16 * (k - 1) + sub);
}
constexpr std::uint32_t kA = box(1, 0);
constexpr std::uint32_t kB = box(1, 1);  // same quadrant as kA
constexpr std::uint32_t kC = box(1, 2);  // the next quadrant
constexpr std::uint32_t kD = box(5, 15);

std::int64_t quadrant_index(std::uint32_t code) {
  const std::uint32_t sub = code & 15u;
  return (code >> 4) + std::int64_t{kImjm} * (kMsq[(sub % 4) / 2][(sub / 4) / 2] - 1);
}

// A start value of one element of the sums (index into the raw arrays).
struct Preset {
  bool subbox;  // hssb, else hsb
  std::int64_t index;
  float value;
};

struct RowCase {
  const char* name;
  std::int32_t nslot;
  std::int32_t ncol;
  std::uint32_t (*code)(std::int32_t c, std::int32_t slot);
  std::int16_t (*height)(std::int32_t c);
  std::int32_t rows = 1;  // the same row added this many times
  std::vector<Preset> presets = {};
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.name;
}

std::int16_t height_varied(std::int32_t c) {
  return static_cast<std::int16_t>((c * 37) % 900 + 1);
}
std::int16_t height_large(std::int32_t c) {
  return static_cast<std::int16_t>(30000 + c % 7);
}
std::int16_t height_odd(std::int32_t c) {
  return static_cast<std::int16_t>(2 * (c % 5) + 1);
}
std::int16_t height_up_then_down(std::int32_t c) {
  return static_cast<std::int16_t>(c < 4 ? 30001 : c < 8 ? -30000 : 1);
}
std::int16_t height_with_negative(std::int32_t c) {
  return static_cast<std::int16_t>(c == 9 ? -40 : 100 + c);
}

// Codes that change at columns around the groups of 8 the marks are formed
// in: a run ends on the last column of a group, another on the first, one
// spans a whole group, and one cell before each change is mixed.
std::uint32_t across_groups(std::int32_t c, std::int32_t slot) {
  if (c < 7) return kA;
  if (c == 7) return slot < 2 ? kA : kB;  // mixed on the last column of a group
  if (c < 16) return kB;
  if (c < 17) return kC;  // one cell on the first column of a group
  if (c == 31) return slot % 2 == 0 ? kC : kD;
  if (c < 32) return kC;
  return kD;
}

// Every kind of cell, in a row whose length is not a multiple of 8.
std::uint32_t mixed_cells(std::int32_t c, std::int32_t slot) {
  switch (c % 11) {
    case 0:
    case 1:
      return kA;
    case 2:
      return slot % 2 == 0 ? kA : kB;  // alternating: A B A B
    case 3:
      return kB;
    case 4:
      return slot < 2 ? kB : kA;  // back to the element before: B B A A
    case 5:
      return kA;
    case 6:
      return box(1 + slot, 3 * slot);  // four elements, four quadrants
    case 7:
      return kD;
    case 8:
      return slot == 0 ? kD : kC;
    case 9:
      return slot == 1 ? kA : kC;  // an element two back
    default:
      return kC;
  }
}

// The two marks inside runs, and cells of marks only.
std::uint32_t marks_in_runs(std::int32_t c, std::int32_t slot) {
  if (c == 3 && slot == 1) return kNoBox;  // inside a run of A
  if (c == 5) return kBadBox;              // a whole cell inside a run of A
  if (c >= 9 && c < 20) return kNoBox;     // a stretch outside every box
  if (c == 20 && slot == 0) return kBadBox;
  if (c == 24 && slot == 3) return kNoBox;  // the run of B goes on after it
  return c < 9 ? kA : kB;
}

// Long runs with an element changing every few cells, mixed cells between.
std::uint32_t long_row(std::int32_t c, std::int32_t slot) {
  const std::int32_t step = c / 13;
  const std::uint32_t here = box(1 + step % kImjm, (step * 5) % 16);
  const std::uint32_t next = box(1 + (step + 1) % kImjm, ((step + 1) * 5) % 16);
  if (c % 13 == 12 && slot >= 1) return next;
  return here;
}

std::uint32_t one_code(std::int32_t, std::int32_t) {
  return kD;
}

const RowCase kCases[] = {
    {"one_column", 4, 1, one_code, height_varied},
    {"one_column_one_slot", 1, 1, one_code, height_varied},
    {"runs_across_groups_4_slots", 4, 40, across_groups, height_varied},
    {"runs_across_groups_3_slots", 3, 40, across_groups, height_varied},
    {"runs_across_groups_2_slots", 2, 40, across_groups, height_varied},
    {"runs_across_groups_1_slot", 1, 40, across_groups, height_varied},
    {"mixed_cells_4_slots", 4, 61, mixed_cells, height_varied},
    {"mixed_cells_3_slots", 3, 61, mixed_cells, height_varied},
    {"mixed_cells_2_slots", 2, 61, mixed_cells, height_varied},
    {"marks_inside_runs", 4, 29, marks_in_runs, height_varied},
    {"marks_inside_runs_2_slots", 2, 29, marks_in_runs, height_varied},
    {"long_row", 4, 1003, long_row, height_varied},
    {"long_row_3_slots", 3, 1003, long_row, height_varied},
    // A run of odd heights from just below 2^24: past it, the one-by-one
    // sums round at each addition, and the integer sum differs.
    {"run_passes_2_24",
     4,
     45,
     one_code,
     height_odd,
     1,
     {{true, kD, 16777100.0f}, {false, quadrant_index(kD), 16777000.0f}}},
    // Many large heights to the same elements, row after row: the sums pass
    // 2^24 in the middle of a row.
    {"rows_pass_2_24", 4, 400, across_groups, height_large, 12},
    {"mixed_cells_pass_2_24", 4, 300, mixed_cells, height_large, 25},
    // A sum made negative by an earlier row, past -2^24: the additions round.
    {"negative_start",
     2,
     20,
     across_groups,
     height_odd,
     1,
     {{true, kA, -16777300.0f}, {false, quadrant_index(kA), -16777300.0f}}},
    {"row_with_a_negative_height", 4, 30, mixed_cells, height_with_negative},
    // Large heights up, then as large down, from just below 2^24: on the
    // way up the one-by-one sums round, and the integer total of the row,
    // small, would not tell.
    {"negative_height_past_2_24",
     4,
     12,
     one_code,
     height_up_then_down,
     1,
     {{true, kD, 16777100.0f}, {false, quadrant_index(kD), 16777100.0f}}},
};

// The sums one by one in the visiting order.
void add_one_by_one(const RowVisit& v, std::int32_t ncol, BoxSums& sums) {
  for (std::int32_t c = 0; c < ncol; ++c) {
    const float h = static_cast<float>(v.heights[c]);
    for (std::int32_t slot = 0; slot < v.nslot; ++slot) {
      const std::uint32_t code = v.code(c, slot);
      if (code == kNoBox || code == kBadBox) continue;
      const std::int64_t q = quadrant_index(code);
      sums.hsb.data()[q] = h + sums.hsb.data()[q];
      sums.ndb.data()[q] = sums.ndb.data()[q] + 1;
      sums.hssb.data()[code] = h + sums.hssb.data()[code];
      sums.ndsb.data()[code] = sums.ndsb.data()[code] + 1;
    }
  }
}

BoxSums preset_sums(const RowCase& c) {
  BoxSums s;
  create_box_arrays(kImjm, s);
  for (const Preset& p : c.presets) (p.subbox ? s.hssb : s.hsb).data()[p.index] = p.value;
  return s;
}

template <class T>
bool same_bits(const Array<T>& a, const Array<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The codes and heights of a case's row. Each slot holds ncol rounded up to
// 8 codes; the padding holds a code the row must not add. The heights hold
// exactly ncol values.
struct Row {
  std::int64_t stride;
  std::int32_t nslot;
  std::vector<std::uint32_t> codes;
  std::vector<std::int16_t> heights;

  explicit Row(const RowCase& c)
      : stride((c.ncol + 7) / 8 * 8), nslot(c.nslot), codes(stride * c.nslot, kC), heights(c.ncol) {
    for (std::int32_t col = 0; col < c.ncol; ++col) {
      heights[col] = c.height(col);
      for (std::int32_t slot = 0; slot < c.nslot; ++slot) {
        codes[col + stride * slot] = c.code(col, slot);
      }
    }
  }
  RowVisit visit() const { return {codes.data(), stride, nslot, heights.data()}; }
};

class RowSumsCase : public testing::TestWithParam<RowCase> {};

TEST_P(RowSumsCase, EveryKernelGivesTheBitsOfOneByOneAddition) {
  const RowCase& c = GetParam();
  const Row row(c);
  const RowVisit v = row.visit();

  BoxSums want = preset_sums(c);
  for (std::int32_t r = 0; r < c.rows; ++r) add_one_by_one(v, c.ncol, want);

  for (const SumKernel kernel : {SumKernel::portable, SumKernel::avx2}) {
    // The portable kernel comes first and is always there.
    if (!sum_kernel_available(kernel)) {
      GTEST_SKIP() << "no AVX2 kernel (no AVX2 on this processor, or not x86-64): not checked";
    }
    BoxSums got = preset_sums(c);
    RowSums rows(kImjm, c.ncol);
    for (std::int32_t r = 0; r < c.rows; ++r) rows.add_with(kernel, v, c.ncol, got);
    const int k = static_cast<int>(kernel);
    EXPECT_TRUE(same_bits(got.ndb, want.ndb)) << "kernel " << k;
    EXPECT_TRUE(same_bits(got.hsb, want.hsb)) << "kernel " << k;
    EXPECT_TRUE(same_bits(got.ndsb, want.ndsb)) << "kernel " << k;
    EXPECT_TRUE(same_bits(got.hssb, want.hssb)) << "kernel " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RowSumsCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RowCase>& i) { return i.param.name; });

// The cases that test the path past 2^24 must reach it: the one-by-one sum
// differs there from the integer sum.
TEST(RowSumsCases, PassTwoToTheTwentyFourWhereTheySayTheyDo) {
  for (const RowCase& c : kCases) {
    if (std::strstr(c.name, "2_24") == nullptr && std::strcmp(c.name, "negative_start") != 0)
      continue;
    const Row row(c);
    const RowVisit v = row.visit();
    const std::vector<std::uint32_t>& codes = row.codes;
    const std::vector<std::int16_t>& heights = row.heights;
    const std::int64_t stride = row.stride;
    BoxSums s = preset_sums(c);
    std::vector<double> exact(s.hssb.size());
    for (std::size_t i = 0; i < exact.size(); ++i) exact[i] = s.hssb.data()[i];
    for (std::int32_t r = 0; r < c.rows; ++r) {
      add_one_by_one(v, c.ncol, s);
      for (std::int32_t col = 0; col < c.ncol; ++col) {
        for (std::int32_t slot = 0; slot < c.nslot; ++slot) {
          const std::uint32_t code = codes[col + stride * slot];
          if (code < kBadBox) exact[code] += heights[col];
        }
      }
    }
    bool rounded = false;
    for (std::size_t i = 0; i < exact.size(); ++i) rounded |= s.hssb.data()[i] != exact[i];
    EXPECT_TRUE(rounded) << c.name;
  }
}

}  // namespace
}  // namespace prep
