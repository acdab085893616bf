// Reduction of a float argument to the quadrant and the remainder modulo
// pi/2, by integer arithmetic on the bits of 2/pi.
#include "prep/util/elementary_trig_reduction.hpp"

#include <bit>
#include <cstdint>

namespace prep::elementary {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// The word of bit positions 64 j + 1 .. 64 j + 64 of 2/pi preceded by 64
// zero bits: word 0 is zero, word j the bits kTwoOverPiBits[j - 1].
u64 padded_word(int j) {
  return j == 0 ? 0 : kTwoOverPiBits[j - 1];
}

// 2^n for an integer n in the normal double range.
double power_of_two(int n) {
  return std::bit_cast<double>(static_cast<u64>(1023 + n) << 52);
}

}  // namespace

QuarterTurns reduce_quarter_turns(std::uint32_t a_bits) {
  // a = m 2^e with the 24-bit integer m; a >= 2^-24 gives e >= -47.
  const int e = static_cast<int>(a_bits >> 23) - 150;
  const u64 m = (a_bits & 0x7fffffu) | 0x800000u;

  // Bit i of 2/pi (weight 2^-i) contributes m 2^(e-i), a multiple of 4 for
  // i <= e - 2: the window starts at bit i = e - 1, position e + 63 of the
  // padded bits (bits i <= 0 are the zero padding). Its 192 bits W give
  // a 2/pi = m W 2^-190 mod 4, plus the left-out tail, below m 2^-190.
  const int skip = e + 62;  // padded bits before the window, 15 .. 166
  const int j = skip / 64;
  const int c = skip % 64;
  u64 w[3];
  for (int t = 0; t < 3; ++t) {
    const u64 high = padded_word(j + t);
    const u64 low = padded_word(j + t + 1);
    w[t] = c == 0 ? high : (high << c) | (low >> (64 - c));
  }

  // P = m W mod 2^192 in three words, most significant first: a 2/pi mod 4
  // with 2 integer bits and 190 fraction bits.
  const u128 p2 = static_cast<u128>(m) * w[2];
  const u128 p1 = static_cast<u128>(m) * w[1] + static_cast<u64>(p2 >> 64);
  const u64 p0 = m * w[0] + static_cast<u64>(p1 >> 64);
  const u64 q1 = static_cast<u64>(p1);
  const u64 q2 = static_cast<u64>(p2);

  // k is the integer nearest a 2/pi (mod 4), and the fraction f = a 2/pi - k,
  // in [-1/2, 1/2), is the 192-bit two's complement number P 2^2 (unit
  // 2^-192).
  const int quadrant = static_cast<int>(((p0 >> 62) + ((p0 >> 61) & 1)) & 3);
  u64 v0 = (p0 << 2) | (q1 >> 62);
  u64 v1 = (q1 << 2) | (q2 >> 62);
  u64 v2 = q2 << 2;
  const bool negative = (v0 >> 63) != 0;
  if (negative) {
    // |f| by the two's complement negation of the three words.
    v0 = ~v0;
    v1 = ~v1;
    v2 = ~v2;
    v2 += 1;
    if (v2 == 0) {
      v1 += 1;
      if (v1 == 0) v0 += 1;
    }
  }

  // Normalise: |f| = (a 2^-64 + b 2^-128) 2^-shift plus less than 2^-192,
  // the top bit of a set. Since |f| > 2^-64 (see the header), v0 is not 0;
  // the word shift keeps the routine defined for any value.
  int shift = 0;
  while (v0 == 0 && shift < 128) {
    v0 = v1;
    v1 = v2;
    v2 = 0;
    shift += 64;
  }
  if (v0 == 0) return {quadrant, {0.0, 0.0}};
  const int lz = std::countl_zero(v0);
  const u64 a = lz == 0 ? v0 : (v0 << lz) | (v1 >> (64 - lz));
  const u64 b = lz == 0 ? v1 : (v1 << lz) | (v2 >> (64 - lz));
  shift += lz;

  // hi: the top 53 bits, exact; lo: the next 64 bits, rounded to 53. The
  // pair is |f| with a relative error below 2^-105 (lo's rounding) plus
  // 2^-116 (the bits below).
  const double hi = static_cast<double>(a >> 11) * power_of_two(-53 - shift);
  const double lo =
      static_cast<double>(((a & 0x7ffu) << 53) | (b >> 11)) * power_of_two(-117 - shift);
  DD r = dd_mul(fast_two_sum(hi, lo), kHalfPiDD);
  if (negative) r = dd_neg(r);
  return {quadrant, r};
}

}  // namespace prep::elementary
