// The placement of a sub-row by straight lines: along a sub-row the box
// coordinates x2 and y2 of pqk_box are smooth functions of the rotated
// longitude offset rlm of the subpoint. Over a segment of kSegment columns
// they are replaced by the straight line through their values at the
// segment's two ends, with a bound on how far the computed values of every
// subpoint of the segment can lie from that line. A subpoint whose x2 and y2
// are farther than the bound from every multiple of a quarter has the box
// and subbox that the line gives; the others take the full computation.
//
// The bound adds up, per sub-row:
//  - the rounding of each float step of the computation from the tabulated
//    sine and cosine of rlm to x2 and y2, carried through the rotation and
//    the arctangent and arcsine (correctly rounded: within half an ulp), so that
//    the computed x2 lies within E of the exact value of the formulas at rlm;
//  - the same E at the two ends, through which the line is drawn;
//  - the distance of the smooth curve from its chord, at most M d^2 / 8 for
//    a segment of length d in rlm, with M a bound on the second derivative
//    (from the rotation: a point that runs along a circle of radius cos(aph)
//    at unit speed at most, and the derivatives of atan2 and asin);
//  - the rounding of the float evaluation of the line.
#pragma once

#include <cstdint>

#include "prep/topo/pqk_place.hpp"
#include "prep/topo/terrain/subpoint_codes.hpp"
#include "prep/util/array.hpp"

namespace prep {

// Columns per segment.
inline constexpr std::int32_t kSegment = 64;
static_assert(kSegment % kCodeGroup == 0);

// The two sub-columns of a tile column: the western one at the column's
// longitude, the eastern one half a spacing east of it (also the single
// sub-column of the sub-rows near the poles).
enum class SubColumn : std::int32_t { west = 0, east = 1 };

// The rotated longitude offsets rlm of one sub-column across a tile, with
// their sines and cosines: n values, then zeros up to a multiple of
// kCodeGroup.
struct ColumnTable {
  Array<float> rlm, sin, cos;
};

// Both sub-columns of a tile's columns, and the bounds the placement by
// lines needs. The segments are drawn over both: segment j runs from the
// western sub-column of its first column to the western one of the next
// segment's first column, or, for the last segment, to the eastern
// sub-column of the last column; every subpoint of the segment's columns
// lies between, when the sub-columns interleave (w[c] <= e[c] <= w[c+1]).
struct SubColumnTables {
  std::int32_t n = 0;
  ColumnTable sub[2];        // by SubColumn
  bool interleaved = false;  // else no segment is interior
  double sin_error = 0;      // bound of |sin - sin(rlm)| over both
  double cos_error = 0;      // bound of |cos - cos(rlm)| over both
  double sin_max = 0;        // largest |sin| of both
  double span = 0;           // largest rlm difference between the ends of a segment

  const ColumnTable& of(SubColumn k) const { return sub[static_cast<int>(k)]; }
  ColumnTable& of(SubColumn k) { return sub[static_cast<int>(k)]; }
  // Room for n columns, all zero; the caller then fills both rlm.
  void acquire(std::int32_t n);
};

// Fills sin and cos with sin32 and cos32 of rlm (the bits pqk_new forms)
// and forms the bounds.
void complete_sub_column_tables(SubColumnTables& t);

// What a segment's subpoints are.
enum class SegmentKind : std::int32_t {
  general,   // to be placed subpoint by subpoint
  outside,   // every subpoint outside the rectangle of the boxes
  interior,  // every subpoint inside a box of the grid: the line decides
};

// A segment: columns [first, first + kSegment) within the row. For an
// interior segment, 4 x2 at column c is x4 + (rlm[c] - rlm0) * sx4 within
// the row's bound, and 4 y2 likewise.
struct SegmentPlan {
  SegmentKind kind = SegmentKind::general;
  float rlm0 = 0;
  float x4 = 0, sx4 = 0;
  float y4 = 0, sy4 = 0;
};

// The segments of a sub-row. Where the fractional part f of 4 x2 (and of
// 4 y2) on the line lies in (thr4, 1 - thr4), with 1 - thr4 rounded down to
// `below_one`, the computed 4 x2 truncates to the same integer.
struct RowPlan {
  std::int32_t nseg = 0;
  float thr4 = 0;
  float below_one = 0;
  const SegmentPlan* seg = nullptr;
};

// Work arrays of plan_sub_row (kept from row to row).
struct PlanScratch {
  Array<SegmentPlan> seg;
  Array<float> end_sin, end_cos, end_rlm;   // the ends of the segments
  Array<float> alm, aph, anum, denom, arg;  // their rotation
  Array<double> x_end, y_end;               // their x2 and y2
  Array<std::uint8_t> usable;               // whether the bound covers them
  Array<std::int32_t> pending;              // columns left to the full computation
  void reserve(std::int32_t n);
};

// The plan of the sub-row r across the tile's columns, for both
// sub-columns. A row with no usable bound has only general segments.
RowPlan plan_sub_row(const PqkSetup& s, const SubRowRotation& r, const SubColumnTables& t,
                     std::int32_t imjm, PlanScratch& scratch);

// The codes of the sub-column k of sub-row r across the tile into out (t.n
// codes; out holds t.n rounded up to a multiple of kCodeGroup): the
// interior segments of the row's plan by their lines, the rest as
// subpoint_codes() forms them; the same codes as subpoint_code() for every
// column. Returns whether a code is kBadBox.
bool subpoint_codes_along(const PqkSetup& s, const SubRowRotation& r, const SubColumnTables& t,
                          const RowPlan& plan, SubColumn k, std::int32_t imjm, std::uint32_t* out,
                          CodeScratch& codes, PlanScratch& scratch);
// The same with a chosen kernel.
bool subpoint_codes_along_with(CodeKernel kernel, const PqkSetup& s, const SubRowRotation& r,
                               const SubColumnTables& t, const RowPlan& plan, SubColumn k,
                               std::int32_t imjm, std::uint32_t* out, CodeScratch& codes,
                               PlanScratch& scratch);

}  // namespace prep
