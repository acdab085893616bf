// Reduction of a float argument of the trigonometric functions to the
// quadrant and the remainder: x = k pi/2 + r with |r| <= pi/4, for every
// finite float x, accurate for huge x and for x close to a multiple of pi/2.
#pragma once

#include <cstdint>

#include "prep/util/elementary_core.hpp"

namespace prep::elementary {

// Bits 1 to 320 after the binary point of 2/pi, 64 to a word, the first
// word holding the most significant bits (2/pi = 0.a2f9836e4e44... in hex);
// the reduction of the largest float reads up to bit 294. Printed by MPFR
// from a 1000-bit value of 2/pi; the unit tests compare them with MPFR again.
inline constexpr std::uint64_t kTwoOverPiBits[5] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull,
    0xfe5163abdebbc561ull, 0xb7246e3a424dd2e0ull,
};

// x = k pi/2 + r: the quadrant k mod 4 and the remainder r.
struct QuarterTurns {
  int quadrant;  // k mod 4, in 0..3
  DD r;          // |r| <= pi/4 (1 + 2^-30)
};

// The accurate reduction of a normal float a >= 2^-24 (given by its bits,
// so that denormals-are-zero plays no part), by integer arithmetic on the
// bits of 2/pi: |r| <= pi/4 (1 + 2^-104), with a relative error below
// 2^-103.
//
// a 2/pi = m 2^e 2/pi with the 24-bit integer m. The bits of 2/pi that give
// multiples of 4 in the product are left out; a window of 192 bits that
// starts just above them, times m, gives a 2/pi mod 4 with 190 bits after
// the binary point, short of the exact value by less than m 2^-190 <
// 2^-166. The fraction f = a 2/pi - k is at least 2^-29.86 in magnitude
// from a = 1/2 up (an exhaustive search over the floats; the closest is
// a = 0x1.f37c8ap+95) and a 2/pi below, so it keeps at least 136 significant
// bits, of which the remainder takes 117 (then rounded to 106): |f| with a
// relative error below 2^-105, times pi/2 (kHalfPiDD, 2^-109.6) by dd_mul
// (3 2^-106) gives r within 2^-103.
QuarterTurns reduce_quarter_turns(std::uint32_t a_bits);

// The Cody-Waite reduction of pi/4 < a < kCodyWaiteEnd, the common case:
// pi/2 = C1 + C2 + C3 + less than 2^-122.8, where C1 is pi/2 rounded to 33
// bits, C2 the rest rounded to 33 bits, C3 the rest rounded to 53 bits
// (from a 400-bit value by MPFR). Below 2^20, k < 2^20, so k C1 and k C2 are
// exact, and a - k C1 is exact (both multiples of 2^-32, the difference
// below 1); k C3 is rounded. The absolute error of r is below
// 2^19.4 2^-122.8 + 2^-103 (k C3) + 2^-104 |r| (the last addition) < 2^-102;
// below 2^20 a 2/pi comes no closer to an integer than 2^-28.5 (|r| >=
// 2^-27.8, at a = 0x1.f9cbe2p+7), so r is within 2^-74 relative. The choice
// of k by the double product a 2/pi may miss the nearest integer by up to
// 2^-32 for values halfway between two, which lets |r| reach
// pi/4 (1 + 2^-30).
inline constexpr double kCodyWaiteEnd = 0x1p20;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;  // rounded from 1000 bits
inline constexpr double kHalfPiC1 = 0x1.921fb544p+0;
inline constexpr double kHalfPiC2 = 0x1.0b4611a6p-34;
inline constexpr double kHalfPiC3 = 0x1.3198a2e037073p-69;

inline QuarterTurns reduce_cody_waite(double a) {
  const int k = static_cast<int>(a * kTwoOverPi + 0.5);
  const double kd = k;
  const double t = a - kd * kHalfPiC1;  // exact
  const DD s = two_sum(t, -(kd * kHalfPiC2));
  return {k & 3, dd_add(s, -(kd * kHalfPiC3))};
}

}  // namespace prep::elementary
