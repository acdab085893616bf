// The arcsine kernel of asin32 and acos32 on [-0.5, 0.5], and the vector
// form of asin32 there, lanes::asin_small.
#pragma once

#include <cstdint>
#include <cstring>

#include "prep/util/elementary_core.hpp"
#include "prep/util/lanes.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {

float asin32(float x);

namespace elementary {

// asin(x) = x + x u P(u), u = x^2, for |x| <= 0.5. P has degree 10; its
// coefficients p_0 to p_10 (lowest degree first) are a minimax fit of the relative
// error of asin on u in [0, 0.25] (Remez exchange at 60 digits), rounded to
// double. With these double coefficients the approximation's relative error
// is at most 2.357e-16 = 2.123 e (2^-51.91; measured at 60 digits on a grid
// of 20001 points with each local maximum refined; the largest is at
// u = 0.25).
inline constexpr double kAsinP[11] = {
    0x1.5555555556cffp-3, 0x1.33333330916e5p-4,  0x1.6db6dd0de0d10p-5, 0x1.f1c69c9144dbcp-6,
    0x1.6e970285ab49cp-6, 0x1.1bacceb1ff077p-6,  0x1.d54ed7c069b4dp-7, 0x1.336c85e5120bdp-7,
    0x1.2b08709cd3d30p-6, -0x1.7f689f8753f10p-7, 0x1.0234a435c37ebp-5,
};

// The relative error bound of asin_kernel(), with e = 2^-53 the unit
// roundoff. u = x^2 (1 + d1). Estrin's scheme (below) puts at most 4 to 12
// roundings on the term p_k u^k (4 on p_0, 12 on p_9 u^9 and p_10 u^10,
// those of the powers u^2, u^4, u^8 counted), which add up to below
// 4.14 e P(u) (the one negative coefficient weighs below 2^-21 of P); d1
// moves P by at most u P'(u) / P(u) <= 0.139 of e; with the products x u and
// (x u) P the correction x u P is within 7.3 e (relative) of its exact
// value. The correction is at most 1 - 0.5 / asin(0.5) < 0.0451 of the
// result, so with the approximation (2.123 e) and the final sum (e) the
// result is within 2.123 e + 0.0451 * 7.3 e + e < 3.5 e of asin(x). (The
// sums and maxima are over u in [0, 0.25], evaluated at 40 digits.)
inline constexpr double kAsinKernelError = 3.5 * 0x1p-53;

// asin(x) for |x| <= 0.5 given as a double, within kAsinKernelError
// (relative). P is evaluated by Estrin's scheme, pairs of coefficients
// combined with u^2, u^4 and u^8, for its short chain of dependent
// operations (the vector form is bound by that latency in the placement
// kernels). Every operation is a double multiplication or addition, so D =
// double and D = lanes::d4 (or packs of them) give the same bits; and as
// each rounding to nearest is symmetric, -x gives exactly the negated value
// (also at x = -0).
template <class D>
[[gnu::always_inline]] inline D asin_kernel(D x) {
  const double* const p = kAsinP;
  const D u = x * x;
  // The powers are taken of w = u + 2^-120, so that they do not underflow
  // (which would raise the flag) for a tiny x. w is u itself from
  // u >= 2^-66 on; below, every term with w^2 is under 2^-136 and vanishes
  // in the roundings of q0 + ... (q0 about 1/6, half its ulp 2^-56), as the
  // terms with u^2 do: the result is the same.
  const D w = u + 0x1p-120;
  const D u2 = w * w;
  const D u4 = u2 * u2;
  const D u8 = u4 * u4;
  const D q0 = u * p[1] + p[0];
  const D q2 = u * p[3] + p[2];
  const D q4 = u * p[5] + p[4];
  const D q6 = u * p[7] + p[6];
  const D q8 = u * p[9] + p[8];
  const D r0 = u2 * q2 + q0;
  const D r4 = u2 * q6 + q4;
  const D r8 = u2 * p[10] + q8;
  const D poly = u8 * r8 + (u4 * r4 + r0);
  return x + (x * u) * poly;
}

inline constexpr std::int64_t kAsinSmallUnits = units_for(kAsinKernelError);

}  // namespace elementary

namespace lanes {

namespace asin_detail {

using bits8 = std::uint32_t __attribute__((vector_size(32)));

// The masks below are formed by the sign of a difference (shifted right
// arithmetically) rather than by comparisons: GCC splits the 256-bit
// vectors into SSE2 halves but does their comparisons lane by lane.

// The lanes whose magnitude bits m (of a float) exceed those of 0.5.
[[gnu::always_inline]] inline i8 above_half(i8 m) {
  return (0x3f000000 - m) >> 31;
}

// The subnormal lanes, from the magnitude bits m: m - 1 >= 0 and
// m - 2^23 < 0.
[[gnu::always_inline]] inline i8 subnormal_magnitudes(i8 m) {
  return ((m - 0x800000) & ~(m - 1)) >> 31;
}

// Replaces the lanes of r that are marked in `low` and `high` (the masks
// of doubtful_lanes() for the halves of 4 lanes) or in `sub` by asin32
// of the lanes of x. (r is blended, not written through memory, which
// would make GCC assemble it lane by lane in the common case too.)
[[gnu::always_inline]] inline void recompute(f8 x, i8 low, i8 high, i8 sub, f8& r) {
  const i8 m = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14) | sub;
  float xs[8], fs[8];
  std::int32_t ms[8];
  std::memcpy(xs, &x, sizeof xs);
  std::memcpy(ms, &m, sizeof ms);
  for (int l = 0; l < 8; ++l) fs[l] = ms[l] != 0 ? asin32(xs[l]) : 0.0f;
  f8 f;
  std::memcpy(&f, fs, sizeof f);
  r = reinterpret_cast<f8>((m & reinterpret_cast<i8>(f)) | (~m & reinterpret_cast<i8>(r)));
}

}  // namespace asin_detail

// asin of the lanes of x with |x| <= 0.5, each the bits of asin32; the
// other lanes (NaN too) hold a value of no use (+0), computed without
// raising a flag. The lanes whose rounding is not sure after the double
// evaluation (4 of the 2^31 floats of [-0.5, 0.5]) and the subnormal lanes
// (which the scalar function flushes, and which denormals-are-zero would
// read as zero) take asin32. The 2 G halves of 4 lanes are worked on
// together, operation by operation, so that their chains of dependent
// operations overlap.
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> asin_small(const Pack<f8, G>& x) {
  Pack<i8, G> sub;
  Pack<d4, 2 * G> xd;
  i8 some = {};
  for (int g = 0; g < G; ++g) {
    const i8 m = reinterpret_cast<i8>(x.v[g]) & 0x7fffffff;
    const f8 small =
        reinterpret_cast<f8>(~asin_detail::above_half(m) & reinterpret_cast<i8>(x.v[g]));
    sub.v[g] = asin_detail::subnormal_magnitudes(m);
    some |= sub.v[g];
    xd.v[g] = widen_low(small);
    xd.v[G + g] = widen_high(small);
  }
  const Pack<d4, 2 * G> y = elementary::asin_kernel(xd);
  Pack<i8, 2 * G> doubt;
  for (int h = 0; h < 2 * G; ++h) {
    doubt.v[h] = elementary::doubtful_lanes(y.v[h], elementary::kAsinSmallUnits);
    some |= doubt.v[h];
  }
  Pack<f8, G> r;
  for (int g = 0; g < G; ++g) r.v[g] = narrow(y.v[g], y.v[G + g]);
  if (__builtin_expect(any_set(some), 0)) {
    for (int g = 0; g < G; ++g) {
      asin_detail::recompute(x.v[g], doubt.v[g], doubt.v[G + g], sub.v[g], r.v[g]);
    }
  }
  return r;
}

[[gnu::always_inline]] inline f8 asin_small(f8 x) {
  return asin_small(Pack<f8, 1>{{x}}).v[0];
}

}  // namespace lanes

}  // namespace prep

#pragma GCC diagnostic pop
