// The placement of one sub-row's subpoints in their boxes and subboxes, many
// at a time: pqk_new's rotation and box test with the values of the sub-row
// and of the columns formed beforehand. Each outcome is a code.
#pragma once

#include <cstdint>

#include "prep/topo/pqk_place.hpp"
#include "prep/util/array.hpp"
#include "prep/util/elementary.hpp"

namespace prep {

// The outcome of one subpoint: its box k and subbox (issb, jssb) packed as
// 16*(k-1) + (issb-1) + 4*(jssb-1), which is also its offset in hssb and
// ndsb, or one of two marks.
inline constexpr std::uint32_t kNoBox = 0xFFFFFFFFu;   // outside every box
inline constexpr std::uint32_t kBadBox = 0xFFFFFFFEu;  // inside, but off the arrays: the guard
inline constexpr std::int64_t kMaxPackedBoxes = std::int64_t{1} << 27;  // k fits the code

// What a sub-row contributes to the rotation of each of its subpoints.
struct SubRowRotation {
  float cosaph;        // cos(aph)
  float sinaph_stph0;  // sin(aph)*stph0, the first term of the denominator
  float sinaph_ctph0;  // sin(aph)*ctph0, the first term of the arcsine argument
};

inline SubRowRotation sub_row_rotation(const PqkSetup& s, float aph) {
  const float sinaph = sin32(aph);
  return {cos32(aph), sinaph * s.stph0, sinaph * s.ctph0};
}

// The code of one subpoint whose rotated longitude offset rlm = alm - tlm0
// has the sine sinrlm and the cosine cosrlm: the bits of pqk_new.
std::uint32_t subpoint_code(const PqkSetup& s, const SubRowRotation& r, float sinrlm, float cosrlm,
                            std::int32_t imjm);

// The rotated longitude alm and latitude aph of n points from sinrlm and
// cosrlm, with the intermediate anum, denom (the arctangent's arguments)
// and arg (the arcsine's): the bits of subpoint_code()'s steps. The inputs
// and outputs hold n rounded up to a multiple of 8. An argument beyond 1 in
// magnitude gives a NaN aph without raising the invalid flag.
void rotate_points(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                   const float* cosrlm, std::int32_t n, float* anum, float* denom, float* arg,
                   float* alm, float* aph);

// The vector forms work on groups of this many subpoints.
inline constexpr std::int32_t kCodeGroup = 32;

// The vector forms: the same codes as subpoint_code() for every element.
enum class CodeKernel {
  portable,  // the instruction set of every x86-64 processor
  avx2,      // 256-bit registers; used when the processor has them
};
bool code_kernel_available(CodeKernel kernel);

// Work arrays of subpoint_codes() for up to n subpoints (kept from row to
// row, grown when needed).
struct CodeScratch {
  Array<std::int32_t> index;
  Array<float> sinrlm, cosrlm;
  Array<std::uint32_t> codes;
  void reserve(std::int32_t n);
};

// The codes of n subpoints, element c from sinrlm[c] and cosrlm[c], with the
// best available kernel (all give the same codes). The arrays are read and
// written in groups of kCodeGroup: they must hold n rounded up to a multiple
// of it. Returns whether a code is kBadBox.
//
// A quick placement with float forms of the arcsine and arctangent decides
// the subpoints whose box and subbox it can tell with certainty; the others
// take the full computation.
bool subpoint_codes(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                    const float* cosrlm, std::int32_t n, std::int32_t imjm, std::uint32_t* out,
                    CodeScratch& scratch);
// The same with a chosen kernel, and with (`quick`) or without the quick
// placement.
bool subpoint_codes_with(CodeKernel kernel, bool quick, const PqkSetup& s, const SubRowRotation& r,
                         const float* sinrlm, const float* cosrlm, std::int32_t n,
                         std::int32_t imjm, std::uint32_t* out, CodeScratch& scratch);

}  // namespace prep
