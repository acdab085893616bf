// The value and the flags a float function must give for an argument.
//
// Special arguments (NaN, infinities, zeros, outside the domain) follow the
// exact rules of IEEE 754 and C. Every other argument is first evaluated by
// the C library's double function of the exact double argument; that value
// lies within about 2^-52 (relative) of the exact one, far inside the margin
// of 2^-40 this check allows it. When it lies farther than the margin from
// every rounding edge that matters (a midpoint between two floats, the
// flush edge 2^-126 - 2^-151, the overflow edge 2^128 - 2^103), the exact
// value rounds as it does; otherwise MPFR decides. The result follows the
// flush rule of the functions: the exact value rounded to 24 bits with an
// unbounded exponent, a zero of its sign below 2^-126, infinity from 2^128.
//
// References are computed in the IEEE default setting (no flush-to-zero).
#pragma once

#include <cstdint>
#include <optional>

#include "support/mpfr_reference.hpp"

namespace check {

// The rounding edges of the float results: a midpoint between two floats,
// the flush edge 2^-126 - 2^-151 (below 2^-126 the only one) and the
// overflow edge 2^128 - 2^103 (the nearest one above the largest float).
enum class Edge : std::uint8_t { none, midpoint, flush, overflow };

// How far a value lies from the nearest rounding edge, in units in the last
// place of the 24-bit numbers there (2^-150 at the flush edge, 2^104 at the
// overflow edge); a midpoint lies at most 1/2 away.
struct EdgeDistance {
  double units;
  Edge edge;
};

struct Expected {
  float value;         // NaN stands for any NaN
  unsigned required;   // the checked flags the call must raise
  unsigned allowed;    // the checked flags it may raise (a superset of required)
  bool by_mpfr;        // the double reference was in doubt and MPFR decided
  bool reference_bad;  // MPFR found the double reference off by more than its bound
  // Of the exact value (from MPFR, or from the double reference to about
  // 2^-28 units); edge none for the special arguments.
  EdgeDistance distance;
};

// The one-argument functions.
struct OneArgument {
  const char* name;
  float (*under_test)(float);
  double (*reference)(double);
  prep::test::MpfrFunction1 mpfr;
  // The expectation where the exact rules decide (NaN aside).
  std::optional<Expected> (*special)(float x);
};

// sin, cos, tan, asin, acos, exp, log, in that order.
extern const OneArgument kOneArgument[7];

// The expectation of f at x. With `verify` MPFR evaluates the function even
// where the double reference is not in doubt, to test that reference.
Expected expect(const OneArgument& f, float x, bool verify);

// The expectation of atan2_32(y, x), in the same way.
Expected expect_atan2(float y, float x, bool verify);

// Frees what MPFR keeps for the calling thread (constants, memory pools);
// for a thread that is about to end.
void release_thread_caches();

// The bound that the check takes for the relative error of the C library's
// double functions; MPFR reports any argument where it is exceeded.
inline constexpr double kReferenceBound = 0x1p-45;

}  // namespace check
