// 32-bit arcsine and two-argument arctangent that give the same bits in
// scalar code and in vector code of 8 lanes, on every x86-64 processor.
//
// Both work in double precision inside and round once to float at the end:
// the double result is within 1e-9 (relative) of the exact value, so the
// float result is within 1 ulp of it (the correctly rounded value or, rarely,
// its neighbour). Every lane runs the same sequence of additions,
// multiplications, divisions and square roots, all correctly rounded IEEE
// operations, so the result of a lane does not depend on the vector width,
// on the instruction set the code was compiled for, or on its neighbours.
// No fused multiply-add is used.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// Vector values are passed between always-inlined functions only; the warnings about
// the calling convention of vector arguments do not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {

namespace lanes {

// Vector types (compiler vector extensions; lowered to the registers of the
// target): 8 float lanes, whose double work is done in two halves of 4.
using f8 = float __attribute__((vector_size(32)));
using i8 = std::int32_t __attribute__((vector_size(32)));
using f4 = float __attribute__((vector_size(16)));
using d4 = double __attribute__((vector_size(32)));
using l4 = std::int64_t __attribute__((vector_size(32)));

// The double work of 8 float lanes is done in two halves of 4.
[[gnu::always_inline]] inline d4 widen_low(f8 x) {
  return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1, 2, 3), d4);
}
[[gnu::always_inline]] inline d4 widen_high(f8 x) {
  return __builtin_convertvector(__builtin_shufflevector(x, x, 4, 5, 6, 7), d4);
}
[[gnu::always_inline]] inline f8 narrow(d4 low, d4 high) {
  const f4 l = __builtin_convertvector(low, f4);
  const f4 h = __builtin_convertvector(high, f4);
  return __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline double select(bool m, double a, double b) {
  return m ? a : b;
}
[[gnu::always_inline]] inline d4 select(l4 m, d4 a, d4 b) {
  return reinterpret_cast<d4>((m & reinterpret_cast<l4>(a)) | (~m & reinterpret_cast<l4>(b)));
}

[[gnu::always_inline]] inline double magnitude(double x) {
  return std::fabs(x);
}
[[gnu::always_inline]] inline d4 magnitude(d4 x) {
  return reinterpret_cast<d4>(reinterpret_cast<l4>(x) & std::numeric_limits<std::int64_t>::max());
}

// The magnitude of m with the sign of s.
[[gnu::always_inline]] inline double with_sign(double m, double s) {
  return std::copysign(m, s);
}
[[gnu::always_inline]] inline d4 with_sign(d4 m, d4 s) {
  const l4 sign = reinterpret_cast<l4>(s) & std::numeric_limits<std::int64_t>::min();
  return reinterpret_cast<d4>(reinterpret_cast<l4>(magnitude(m)) | sign);
}

[[gnu::always_inline]] inline bool sign_set(double x) {
  return std::signbit(x);
}
[[gnu::always_inline]] inline l4 sign_set(d4 x) {
  return reinterpret_cast<l4>(x) < 0;
}

// G vectors worked on together: every operation is applied to all G before
// the next one, so that G independent chains of dependent operations
// overlap in the processor.
template <class V, int G>
struct Pack {
  V v[G];
};

// Applies fn to the vectors of the packs, vector by vector.
template <int G, class Fn, class V, class... W>
[[gnu::always_inline]] inline auto each(Fn fn, const Pack<V, G>& a, const W&... b) {
  Pack<decltype(fn(a.v[0], b.v[0]...)), G> r;
  for (int g = 0; g < G; ++g) r.v[g] = fn(a.v[g], b.v[g]...);
  return r;
}

template <class V, int G>
[[gnu::always_inline]] inline Pack<V, G> broadcast(V x) {
  Pack<V, G> r;
  for (int g = 0; g < G; ++g) r.v[g] = x;
  return r;
}

#define PREP_PACK_OPERATOR(op)                                                               \
  template <class V, int G>                                                                  \
  [[gnu::always_inline]] inline auto operator op(const Pack<V, G>& a, const Pack<V, G>& b) { \
    return each<G>(                                                                          \
        [](V x, V y) __attribute__((always_inline)) { return x op y; }, a, b);               \
  }                                                                                          \
  template <class V, int G, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>      \
  [[gnu::always_inline]] inline auto operator op(const Pack<V, G>& a, S b) {                 \
    return each<G>(                                                                          \
        [b](V x) __attribute__((always_inline)) { return x op b; }, a);                      \
  }                                                                                          \
  template <class V, int G, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>      \
  [[gnu::always_inline]] inline auto operator op(S a, const Pack<V, G>& b) {                 \
    return each<G>(                                                                          \
        [a](V y) __attribute__((always_inline)) { return a op y; }, b);                      \
  }
PREP_PACK_OPERATOR(+)
PREP_PACK_OPERATOR(-)
PREP_PACK_OPERATOR(*)
PREP_PACK_OPERATOR(/)
PREP_PACK_OPERATOR(&)
PREP_PACK_OPERATOR(|)
PREP_PACK_OPERATOR(<)
PREP_PACK_OPERATOR(>)
PREP_PACK_OPERATOR(<=)
PREP_PACK_OPERATOR(>=)
PREP_PACK_OPERATOR(==)
PREP_PACK_OPERATOR(>>)
#undef PREP_PACK_OPERATOR

template <class V, int G>
[[gnu::always_inline]] inline Pack<V, G> operator~(const Pack<V, G>& a) {
  return each<G>(
      [](V x) __attribute__((always_inline)) { return ~x; }, a);
}

template <class M, class V, int G>
[[gnu::always_inline]] inline Pack<V, G> select(const Pack<M, G>& m, const Pack<V, G>& a,
                                                const Pack<V, G>& b) {
  return each<G>(
      [](M k, V x, V y) __attribute__((always_inline)) { return select(k, x, y); }, m, a, b);
}
template <int G>
[[gnu::always_inline]] inline Pack<d4, G> magnitude(const Pack<d4, G>& x) {
  return each<G>(
      [](d4 a) __attribute__((always_inline)) { return magnitude(a); }, x);
}
template <int G>
[[gnu::always_inline]] inline Pack<d4, G> with_sign(const Pack<d4, G>& m, const Pack<d4, G>& s) {
  return each<G>(
      [](d4 a, d4 b) __attribute__((always_inline)) { return with_sign(a, b); }, m, s);
}
template <int G>
[[gnu::always_inline]] inline Pack<l4, G> sign_set(const Pack<d4, G>& x) {
  return each<G>(
      [](d4 a) __attribute__((always_inline)) { return sign_set(a); }, x);
}
template <int G>
[[gnu::always_inline]] inline Pack<d4, G> widen_low(const Pack<f8, G>& x) {
  return each<G>(
      [](f8 a) __attribute__((always_inline)) { return widen_low(a); }, x);
}
template <int G>
[[gnu::always_inline]] inline Pack<d4, G> widen_high(const Pack<f8, G>& x) {
  return each<G>(
      [](f8 a) __attribute__((always_inline)) { return widen_high(a); }, x);
}
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> narrow(const Pack<d4, G>& low, const Pack<d4, G>& high) {
  return each<G>(
      [](d4 a, d4 b) __attribute__((always_inline)) { return narrow(a, b); }, low, high);
}

// Polynomial in u, coefficients from the highest degree down (Horner).
template <class D, std::size_t N>
[[gnu::always_inline]] inline D horner(D u, const double (&c)[N]) {
  D r = u * c[0] + c[1];
  for (std::size_t i = 2; i < N; ++i) r = r * u + c[i];
  return r;
}

// atan(t) = t + t u P(u), u = t*t, for t in [0, 1]: relative error below
// 5e-10 (near-minimax fit of degree 10).
inline constexpr double kAtanP[11] = {
    -0.00093629947194960150069, 0.0062072545337800503903, -0.019261081322765882695,
    0.03832744598306484366,     -0.057607160831281173254, 0.074174969643005105261,
    -0.090367423420707811977,   0.11104706788644219062,   -0.14285317963907303299,
    0.19999990275947271702,     -0.33333333293301173534,
};

// asin(s) = s + s u S(u), u = s*s, for s in [0, 0.5]: relative error below
// 1.1e-9 (near-minimax fit of degree 5).
inline constexpr double kAsinS[6] = {
    0.033690847202830119524, 0.01714923835767725319,  0.031100662735494567927,
    0.044599401528512183719, 0.075000945434974234762, 0.16666666337430907054,
};

inline constexpr double kPi = 3.141592653589793116;
inline constexpr double kHalfPi = 1.5707963267948965580;

// atan2 of two floats given as doubles (exactly), in double.
template <class D>
[[gnu::always_inline]] inline D atan2_core(D yd, D xd) {
  const D ay = magnitude(yd);
  const D ax = magnitude(xd);
  // t = min/max in [0, 1]; 0/0 and inf/inf (which would raise the invalid
  // flag) are taken as 0/1 and 1/1.
  const auto swap = ay > ax;
  D num = select(swap, ax, ay);
  D den = select(swap, ay, ax);
  const auto zero = den == 0.0;
  num = select(zero, D{} + 0.0, num);
  den = select(zero, D{} + 1.0, den);
  const auto infinite = num == std::numeric_limits<double>::infinity();
  num = select(infinite, D{} + 1.0, num);
  den = select(infinite, D{} + 1.0, den);
  const D t = num / den;
  const D u = t * t;
  D r = t + (t * u) * horner(u, kAtanP);
  r = select(swap, kHalfPi - r, r);
  r = select(sign_set(xd), kPi - r, r);
  return with_sign(r, yd);
}

// asin of a float with |x| <= 0.5 given as a double, in double; for a
// larger |x| the value is of no use (asin32() takes another way there).
template <class D>
[[gnu::always_inline]] inline D asin_small_core(D xd) {
  const D a = magnitude(xd);
  const D u = a * a;
  const D r = a + (a * u) * horner(u, kAsinS);
  return with_sign(r, xd);
}

[[gnu::always_inline]] inline float atan2(float y, float x) {
  return static_cast<float>(atan2_core<double>(y, x));
}
[[gnu::always_inline]] inline f8 atan2(f8 y, f8 x) {
  return narrow(atan2_core(widen_low(y), widen_low(x)), atan2_core(widen_high(y), widen_high(x)));
}
[[gnu::always_inline]] inline float asin_small(float x) {
  return static_cast<float>(asin_small_core<double>(x));
}
[[gnu::always_inline]] inline f8 asin_small(f8 x) {
  return narrow(asin_small_core(widen_low(x)), asin_small_core(widen_high(x)));
}
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> atan2(const Pack<f8, G>& y, const Pack<f8, G>& x) {
  return narrow(atan2_core(widen_low(y), widen_low(x)), atan2_core(widen_high(y), widen_high(x)));
}
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> asin_small(const Pack<f8, G>& x) {
  return narrow(asin_small_core(widen_low(x)), asin_small_core(widen_high(x)));
}

}  // namespace lanes

// atan2(y, x) of 32-bit reals: within 1 ulp, signs, zeros and infinities as
// the standard function.
inline float atan2_32(float y, float x) {
  return lanes::atan2(y, x);
}

// asin(x) of a 32-bit real: within 1 ulp; NaN outside [-1, 1].
inline float asin32(float x) {
  if (!(std::fabs(x) > 0.5f)) return lanes::asin_small(x);
  // asin(a) = pi/2 - 2 asin(s), s = sqrt((1 - a)/2) <= 0.5.
  const double xd = x;
  const double a = std::fabs(xd);
  const double z = (1.0 - a) * 0.5;
  const double s = std::sqrt(z);
  const double r = lanes::kHalfPi - 2.0 * (s + (s * z) * lanes::horner(z, lanes::kAsinS));
  return static_cast<float>(std::copysign(r, xd));
}

}  // namespace prep

#pragma GCC diagnostic pop
