// The sums of one tile row: the heights of the row's subpoints added to the
// quadrant and subbox sums and counts of the boxes that the subpoint codes
// name, in the visiting order.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/array.hpp"

namespace prep {

// Quadrant of the half-box column iqsb and row jqsb: 1 east, 2 west,
// 3 north, 4 south (the corner of the box that the quadrant holds).
inline constexpr std::int32_t kMsq[2][2] = {
    // jqsb = 1, 2
    {4, 2},  // iqsb = 1
    {1, 3},  // iqsb = 2
};

// The codes and heights of one row in the visiting order: column c (from
// the first placed column), then slot (sub-row and sub-column).
struct RowVisit {
  const std::uint32_t* codes;  // codes[c + stride*slot]
  std::int64_t stride;
  std::int32_t nslot;           // 1 to 4
  const std::int16_t* heights;  // heights[c]

  std::uint32_t code(std::int64_t c, std::int32_t slot) const { return codes[c + stride * slot]; }
};

// The forms of the search for the runs of equal codes: the same sums from
// each.
enum class SumKernel {
  portable,  // the instruction set of every x86-64 processor
  avx2,      // 256-bit registers; used when the processor has them
};
bool sum_kernel_available(SumKernel kernel);

// Adds rows to the box sums. Each subpoint with a code below kBadBox adds its
// cell's height to its quadrant (hsb, ndb) and its subbox (hssb, ndsb); the
// float sums have the bits of adding the heights one by one in the visiting
// order. The work arrays are formed once for rows of up to ncol columns.
class RowSums {
 public:
  RowSums(std::int32_t imjm, std::int32_t ncol);

  // Adds the first ncol columns of a row, with the best available kernel.
  // A row longer than the set-up's, or with a negative height, is added
  // subpoint by subpoint.
  void add(const RowVisit& v, std::int32_t ncol, BoxSums& sums);
  // The same with a chosen kernel.
  void add_with(SumKernel kernel, const RowVisit& v, std::int32_t ncol, BoxSums& sums);

 private:
  std::int64_t quadrant_[16];   // imjm*(kqsb-1) for the subbox part of a code
  Array<std::int32_t> prefix_;  // ncol+1 prefix sums of a row's heights
  Array<std::int32_t> starts_;  // per slot, the first column of each run, then ncol
  Array<std::int32_t> nstart_;  // per slot, the number of runs
};

}  // namespace prep
