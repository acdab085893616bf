// Vector values of 8 float lanes and packs of them, for code that must give
// each lane exactly the bits of the scalar computation: every lane runs the
// same sequence of correctly rounded IEEE operations, whatever the vector
// width or the instruction set the code is compiled for.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Whether any bit of a mask (a vector or a pack of them) is set.
template <class M>
[[gnu::always_inline]] inline bool any_set(const M& m) {
  static_assert(sizeof m % 8 == 0);
  std::uint64_t w[sizeof m / 8];
  std::memcpy(w, &m, sizeof w);
  std::uint64_t r = 0;
  for (const std::uint64_t v : w) r |= v;
  return r != 0;
}

// Polynomial in u, coefficients from the highest degree down (Horner).
template <class D, std::size_t N>
[[gnu::always_inline]] inline D horner(D u, const double (&c)[N]) {
  D r = u * c[0] + c[1];
  for (std::size_t i = 2; i < N; ++i) r = r * u + c[i];
  return r;
}

}  // namespace lanes

}  // namespace prep

#pragma GCC diagnostic pop
