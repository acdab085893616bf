// Subpoint codes: the element-wise form of pqk_new's rotation and box test.
//
// The vector kernel performs, lane by lane, exactly the float and integer
// operations of pqk_place and pqk_box in their order, with the vector forms
// of the correctly rounded arcsine and arctangent of
// prep/util/elementary.hpp, so each lane gives the bits of the scalar code.
// Two differences are only of form: the box test runs on every lane and
// selects its result (the scalar code returns early), and the truncation to
// an integer selects INT32_MIN for a value out of range before it converts,
// as trunc_i32 does.
#include "prep/topo/terrain/subpoint_codes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "prep/topo/terrain/row_segments.hpp"
#include "prep/util/elementary.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {
namespace {

constexpr float kAssb = 4.0f;

using lanes::f8;
using lanes::i8;
using lanes::Pack;
using u8 = std::uint32_t __attribute__((vector_size(32)));

// Subpoints per step of the full kernel: 4 vectors of 8; of the quick one: 2.
constexpr int kFullGroup = 4;
constexpr int kQuickGroup = 2;
static_assert(kCodeGroup == 8 * kFullGroup && kCodeGroup % (8 * kQuickGroup) == 0);

[[gnu::always_inline]] inline i8 select8(i8 m, i8 a, i8 b) {
  return (m & a) | (~m & b);
}

// Float forms of the two functions for the quick placement below, on
// |t| <= 0.5 and |x| <= 0.5: atan(t) = t + t u Q(u), asin(x) = x + x u S(u),
// u the square; the polynomials' relative errors are below 3e-7 and 4.2e-7
// (near-minimax fits of degree 4), which weigh at most 9 % and 5 % in the
// result. With the roundings of the float evaluation the results lie within
// about 5 units of 2^-24 (relative) of the exact values, and so within 6 of
// the correctly rounded asin32 and atan2_32; the quick placement allows
// 2^-19 (32 units).
constexpr float kQuickAtanQ[5] = {-0.05581662803888321f, 0.10422716289758682f,
                                  -0.14227204024791718f, 0.19998212158679962f,
                                  -0.33333325386047363f};
constexpr float kQuickAsinS[5] = {0.03808502480387688f, 0.026554541662335396f,
                                  0.045001380145549774f, 0.07498855143785477f,
                                  0.16666673123836517f};
constexpr float kQuickError = 0x1p-19f;

template <int G>
struct Kernel {
  using F = Pack<f8, G>;
  using I = Pack<i8, G>;

  // Loads and stores vector by vector: a pack copied as one block can be
  // moved in halves and read back whole, which stalls the store forwarding.
  template <class P, class T>
  [[gnu::always_inline]] static inline void load(P& v, const T* p) {
    for (int g = 0; g < G; ++g) std::memcpy(&v.v[g], p + 8 * g, sizeof v.v[g]);
  }
  template <class T, class P>
  [[gnu::always_inline]] static inline void store(T* p, const P& v) {
    for (int g = 0; g < G; ++g) std::memcpy(p + 8 * g, &v.v[g], sizeof v.v[g]);
  }

  // Through a lambda, not the function itself: a call through a pointer is
  // inlined only when optimising (see the AVX2 build below).
  [[gnu::always_inline]] static inline I select(const I& m, const I& a, const I& b) {
    return lanes::each<G>(
        [](i8 k, i8 x, i8 y) __attribute__((always_inline)) { return select8(k, x, y); }, m, a, b);
  }

  // trunc_i32 lane by lane.
  [[gnu::always_inline]] static inline I truncate(const F& x) {
    return lanes::each<G>(
        [](f8 v) __attribute__((always_inline)) {
          const i8 in_range = (v >= -2147483648.0f) & (v < 2147483648.0f);
          const f8 safe = reinterpret_cast<f8>(in_range & reinterpret_cast<i8>(v));
          const i8 t = __builtin_convertvector(safe, i8);
          return select8(in_range, t, i8{} + std::numeric_limits<std::int32_t>::min());
        },
        x);
  }

  [[gnu::always_inline]] static inline F to_real(const I& x) {
    return lanes::each<G>(
        [](i8 v) __attribute__((always_inline)) { return __builtin_convertvector(v, f8); }, x);
  }

  // Signed division by 2, truncating toward zero.
  [[gnu::always_inline]] static inline I half(const I& x) {
    return lanes::each<G>(
        [](i8 v) __attribute__((always_inline)) {
          return (v + reinterpret_cast<i8>(reinterpret_cast<u8>(v) >> 31)) >> 1;
        },
        x);
  }

  // Integer sums, differences and products that wrap modulo 2^32.
  [[gnu::always_inline]] static inline I add(const I& a, const I& b) {
    return lanes::each<G>(
        [](i8 x, i8 y) __attribute__((always_inline)) {
          return reinterpret_cast<i8>(reinterpret_cast<u8>(x) + reinterpret_cast<u8>(y));
        },
        a, b);
  }
  [[gnu::always_inline]] static inline I sub(const I& a, const I& b) {
    return lanes::each<G>(
        [](i8 x, i8 y) __attribute__((always_inline)) {
          return reinterpret_cast<i8>(reinterpret_cast<u8>(x) - reinterpret_cast<u8>(y));
        },
        a, b);
  }
  [[gnu::always_inline]] static inline I mul(const I& a, const I& b) {
    return lanes::each<G>(
        [](i8 x, i8 y) __attribute__((always_inline)) {
          return reinterpret_cast<i8>(reinterpret_cast<u8>(x) * reinterpret_cast<u8>(y));
        },
        a, b);
  }

  [[gnu::always_inline]] static inline I splat(std::int32_t v) {
    return lanes::broadcast<i8, G>(i8{} + v);
  }

  // The codes of 8 * G subpoints; sets `large` where the arcsine argument
  // exceeds 0.5 in magnitude, where the lane's code is of no use and the
  // scalar code takes over.
  [[gnu::always_inline]] static inline I codes_of(const PqkSetup& s, const SubRowRotation& r,
                                                  const F& sinrlm, const F& cosrlm,
                                                  std::int32_t imjm, I& large) {
    const F cc = r.cosaph * cosrlm;
    const F anum = r.cosaph * sinrlm;
    const F denom = r.sinaph_stph0 + cc * s.ctph0;
    const F alm = lanes::atan2(anum, denom);
    const F arg = r.sinaph_ctph0 - s.stph0 * cc;
    large = (arg > 0.5f) | (arg < -0.5f);
    const F aph = lanes::asin_small(arg);

    const I rectangle = ~((alm < s.almwb) | (alm > s.almeb) | (aph < s.aphsb) | (aph > s.aphnb));
    const F x1 = (alm - s.wb) * s.rdlm;
    const F y1 = (aph - s.sb) * s.rdph + 1.0f;
    const F x2 = (y1 + x1) * 0.5f;
    const F y2 = (y1 - x1) * 0.5f + real(s.im1);
    const I i2 = truncate(x2);
    const I j2 = truncate(y2);
    const F p = x2 - to_real(i2);
    const F q = y2 - to_real(j2);
    const I jr = sub(j2, splat(s.im1));
    const I i3 = sub(i2, jr);
    const I j3 = add(i2, jr);
    const I k = sub(add(half(add(i3, splat(2))), mul(splat(s.im), j3)), half(j3));
    const I inside =
        rectangle & (i3 >= 0) & (i3 < s.imt) & (j3 >= 0) & (j3 < s.jm) & (p >= 0.0f) & (q >= 0.0f);

    const I issb = add(truncate(kAssb * p), splat(1));
    const I jssb = add(truncate(kAssb * q), splat(1));
    const I bad = (issb < 1) | (issb > 4) | (jssb < 1) | (jssb > 4) | (k < 1) | (k > imjm);
    const I packed = add(add(mul(sub(k, splat(1)), splat(16)), sub(issb, splat(1))),
                         mul(splat(4), sub(jssb, splat(1))));
    const I placed = select(bad, splat(static_cast<std::int32_t>(kBadBox)), packed);
    return select(inside, placed, splat(static_cast<std::int32_t>(kNoBox)));
  }

  [[gnu::always_inline]] static inline bool codes_loop(const PqkSetup& s, const SubRowRotation& r,
                                                       const float* sinrlm, const float* cosrlm,
                                                       std::int32_t n, std::int32_t imjm,
                                                       std::uint32_t* out) {
    I bad_boxes = splat(0);
    for (std::int32_t c = 0; c < n; c += (8 * G)) {
      F sn, cs;
      load(sn, sinrlm + c);
      load(cs, cosrlm + c);
      I large;
      const I code = codes_of(s, r, sn, cs, imjm, large);
      store(out + c, code);
      bad_boxes = bad_boxes | (code == static_cast<std::int32_t>(kBadBox));
      if (lanes::any_set(large)) {
        std::int32_t flags[(8 * G)];
        std::memcpy(flags, &large, sizeof flags);
        for (int l = 0; l < (8 * G) && c + l < n; ++l) {
          if (flags[l] != 0) {
            out[c + l] = subpoint_code(s, r, sinrlm[c + l], cosrlm[c + l], imjm);
            bad_boxes.v[0][0] |= out[c + l] == kBadBox ? -1 : 0;
          }
        }
      }
    }
    // The lanes past n may hold anything.
    return lanes::any_set(bad_boxes) && std::find(out, out + n, kBadBox) != out + n;
  }

  [[gnu::always_inline]] static inline F magnitude(const F& x) {
    return lanes::each<G>(
        [](f8 v) __attribute__((always_inline)) {
          return reinterpret_cast<f8>(reinterpret_cast<i8>(v) & 0x7fffffff);
        },
        x);
  }
  [[gnu::always_inline]] static inline F with_sign(const F& m, const F& s) {
    return lanes::each<G>(
        [](f8 a, f8 b) __attribute__((always_inline)) {
          return reinterpret_cast<f8>(
              (reinterpret_cast<i8>(a) & 0x7fffffff) |
              (reinterpret_cast<i8>(b) & std::numeric_limits<std::int32_t>::min()));
        },
        m, s);
  }
  [[gnu::always_inline]] static inline F select(const I& m, const F& a, const F& b) {
    return lanes::each<G>(
        [](i8 k, f8 x, f8 y) __attribute__((always_inline)) {
          return reinterpret_cast<f8>(select8(k, reinterpret_cast<i8>(x), reinterpret_cast<i8>(y)));
        },
        m, a, b);
  }
  [[gnu::always_inline]] static inline F horner4(const F& u, const float (&c)[5]) {
    F r = u * c[0] + c[1];
    r = r * u + c[2];
    r = r * u + c[3];
    return r * u + c[4];
  }

  // Whether x lies more than thr (in units of a quarter) away from every
  // multiple of a quarter, |x| below 2^20: then x, 4 x - 4 trunc(x) and the
  // sign of x - trunc(x) truncate alike over all of (x - thr/4, x + thr/4).
  [[gnu::always_inline]] static inline I clear_of_quarters(const F& x, const F& thr, I& quarters) {
    const F d = x * 4.0f;
    const I small = (d < 0x1p22f) & (d > -0x1p22f);
    const F safe = select(small, d, F{});
    quarters = lanes::each<G>(
        [](f8 v) __attribute__((always_inline)) { return __builtin_convertvector(v, i8); }, safe);
    const F frac = magnitude(safe - to_real(quarters));
    return small & (frac > thr) & (frac < 1.0f - (thr + thr));
  }

  // The quick placement of 8 * G subpoints: the rotation with the float
  // forms above, then the box test at the approximate position, with margins
  // that cover the difference to asin32 and atan2_32 and the roundings of the
  // test. Where every outcome of the test is the same across the margins, the
  // code is that of codes_of(); elsewhere `unsure` is set and codes_of()
  // decides. Every step is a float operation whose result grows with its
  // arguments (or falls, for a subtrahend), so the margins of the position
  // carry through the test.
  [[gnu::always_inline]] static inline I quick_codes_of(const PqkSetup& s, const SubRowRotation& r,
                                                        const F& sinrlm, const F& cosrlm,
                                                        std::int32_t imjm, I& unsure) {
    const F cc = r.cosaph * cosrlm;
    const F anum = r.cosaph * sinrlm;
    const F denom = r.sinaph_stph0 + cc * s.ctph0;
    const F arg = r.sinaph_ctph0 - s.stph0 * cc;
    const F aanum = magnitude(anum);
    const F aarg = magnitude(arg);
    // The domain of the float forms, away from underflow. Outside it the
    // lanes compute on harmless values, so that no flag is raised.
    const I ok = (denom >= 0x1p-60f) & (aanum <= denom * 0.5f) &
                 ((aanum >= denom * 0x1p-30f) | (anum == 0.0f)) & (aarg <= 0.5f) &
                 ((aarg >= 0x1p-30f) | (arg == 0.0f));
    const F t = select(ok, anum, F{}) / select(ok, denom, F{} + 1.0f);
    const F tu = t * (t * t);
    const F alm = t + tu * horner4(t * t, kQuickAtanQ);
    const F a = select(ok, aarg, F{});
    const F aph = with_sign(a + (a * (a * a)) * horner4(a * a, kQuickAsinS), arg);

    const F ea = magnitude(alm) * kQuickError;
    const F ep = magnitude(aph) * kQuickError;
    const I rect_in =
        (alm - ea > s.almwb) & (alm + ea < s.almeb) & (aph - ep > s.aphsb) & (aph + ep < s.aphnb);
    const I rect_out =
        (alm + ea < s.almwb) | (alm - ea > s.almeb) | (aph + ep < s.aphsb) | (aph - ep > s.aphnb);
    const float im1 = real(s.im1);
    const F x1 = (alm - s.wb) * s.rdlm;
    const F y1 = (aph - s.sb) * s.rdph + 1.0f;
    const F x2 = (y1 + x1) * 0.5f;
    const F y2 = (y1 - x1) * 0.5f + im1;
    // The margin of x2 and y2: the position's margins through the steps, and
    // the roundings of each step at both positions.
    const F margin =
        (ea * s.rdlm + ep * s.rdph) * 0.51f +
        (magnitude(x1) + magnitude(y1) + magnitude(x2) + magnitude(y2) + (std::fabs(im1) + 2.0f)) *
            0x1p-20f;
    const F thr = margin * 4.0f + 0x1p-20f;
    I qx, qy;
    const I placed_sure = rect_in & clear_of_quarters(x2, thr, qx) & clear_of_quarters(y2, thr, qy);
    unsure = ~(ok & (rect_out | placed_sure));

    // Where the lane is sure and x2, y2 > 0: i2 = trunc(x2) = qx/4 and
    // issb - 1 = trunc(4 p) = qx mod 4, as p = x2 - i2 and 4 p are exact;
    // likewise j2 and jssb from qy. Where x2 or y2 is negative, p or q is
    // negative and the subpoint is outside.
    const I i2 = qx >> 2;
    const I j2 = qy >> 2;
    const I jr = sub(j2, splat(s.im1));
    const I i3 = sub(i2, jr);
    const I j3 = add(i2, jr);
    const I k = sub(add(half(add(i3, splat(2))), mul(splat(s.im), j3)), half(j3));
    const I inside =
        rect_in & (i3 >= 0) & (i3 < s.imt) & (j3 >= 0) & (j3 < s.jm) & (x2 > 0.0f) & (y2 > 0.0f);
    const I bad = (k < 1) | (k > imjm);
    const I packed = add(add(mul(sub(k, splat(1)), splat(16)), qx & 3), mul(splat(4), qy & 3));
    const I placed = select(bad, splat(static_cast<std::int32_t>(kBadBox)), packed);
    return select(inside, placed, splat(static_cast<std::int32_t>(kNoBox)));
  }
};

// The full computation of the listed columns: gathered, placed by
// codes_loop(), put back. Returns whether a code is kBadBox.
[[gnu::always_inline]] inline bool place_listed(const PqkSetup& s, const SubRowRotation& r,
                                                const float* sinrlm, const float* cosrlm,
                                                const std::int32_t* index, std::int32_t count,
                                                std::int32_t imjm, std::uint32_t* out,
                                                CodeScratch& scratch) {
  if (count == 0) return false;
  float* const gs = scratch.sinrlm.data();
  float* const gc = scratch.cosrlm.data();
  std::uint32_t* const gcode = scratch.codes.data();
  const std::int32_t padded = (count + kCodeGroup - 1) / kCodeGroup * kCodeGroup;
  for (std::int32_t u = 0; u < padded; ++u) {
    gs[u] = u < count ? sinrlm[index[u]] : 0.0f;
    gc[u] = u < count ? cosrlm[index[u]] : 0.0f;
  }
  Kernel<kFullGroup>::codes_loop(s, r, gs, gc, count, imjm, gcode);
  bool bad = false;
  for (std::int32_t u = 0; u < count; ++u) {
    out[index[u]] = gcode[u];
    bad |= gcode[u] == kBadBox;
  }
  return bad;
}

// The quick placement over n subpoints; the subpoints it is unsure of are
// gathered and placed by codes_loop(). Returns whether a code is kBadBox.
[[gnu::always_inline]] inline bool quick_codes_loop(const PqkSetup& s, const SubRowRotation& r,
                                                    const float* sinrlm, const float* cosrlm,
                                                    std::int32_t n, std::int32_t imjm,
                                                    std::uint32_t* out, CodeScratch& scratch) {
  std::int32_t* const index = scratch.index.data();
  std::int32_t unsure_count = 0;
  using K = Kernel<kQuickGroup>;
  using F = K::F;
  using I = K::I;
  constexpr std::int32_t kStep = 8 * kQuickGroup;
  I bad_boxes = K::splat(0);
  for (std::int32_t c = 0; c < n; c += kStep) {
    F sn, cs;
    K::load(sn, sinrlm + c);
    K::load(cs, cosrlm + c);
    I unsure;
    const I code = K::quick_codes_of(s, r, sn, cs, imjm, unsure);
    K::store(out + c, code);
    bad_boxes = bad_boxes | (code == static_cast<std::int32_t>(kBadBox));
    if (lanes::any_set(unsure)) {
      std::int32_t flags[kStep];
      std::memcpy(flags, &unsure, sizeof flags);
      for (std::int32_t l = 0; l < kStep && c + l < n; ++l) {
        if (flags[l] != 0) index[unsure_count++] = c + l;
      }
    }
  }
  // The lanes past n may hold anything.
  const bool bad = lanes::any_set(bad_boxes) && std::find(out, out + n, kBadBox) != out + n;
  return place_listed(s, r, sinrlm, cosrlm, index, unsure_count, imjm, out, scratch) || bad;
}

// Subpoints per step of the line kernel: 2 vectors of 8.
constexpr int kLineGroup = 2;

// The codes of the columns [c0, c1) of an interior segment from its lines.
// Where 4 x2 and 4 y2 on the lines are clear of whole numbers by the row's
// bound, the computed 4 x2 and 4 y2 truncate to the same qx and qy, and the
// code follows from them as in quick_codes_of(); every box is inside the
// grid, where k = im1 - j2 + 1 + im (i2 + j2 - im1) (the halvings of k's
// formula cancel, as i3 and j3 are both even or both odd). The other
// columns are listed in `pending`.
[[gnu::always_inline]] inline void line_codes(const SegmentPlan& p, const RowPlan& plan,
                                              const PqkSetup& s, const float* rlm, std::int32_t c0,
                                              std::int32_t c1, std::uint32_t* out,
                                              std::int32_t* pending, std::int32_t& npending) {
  using K = Kernel<kLineGroup>;
  using F = K::F;
  using I = K::I;
  constexpr std::int32_t kStep = 8 * kLineGroup;
  const I im16 = K::splat(wrap_mul(16, s.im));
  const I base = K::splat(wrap_mul(wrap_mul(16, s.im1), wrap_sub(1, s.im)));
  for (std::int32_t c = c0; c < c1; c += kStep) {
    F u;
    if (c + kStep <= c1) {
      K::load(u, rlm + c);
    } else {
      // The lanes past the segment take its first column's values.
      float last[kStep];
      for (std::int32_t l = 0; l < kStep; ++l) last[l] = c + l < c1 ? rlm[c + l] : p.rlm0;
      K::load(u, last);
    }
    const F du = u - p.rlm0;
    const F x4 = p.x4 + du * p.sx4;
    const F y4 = p.y4 + du * p.sy4;
    const I qx = lanes::each<kLineGroup>(
        [](f8 v) __attribute__((always_inline)) { return __builtin_convertvector(v, i8); }, x4);
    const I qy = lanes::each<kLineGroup>(
        [](f8 v) __attribute__((always_inline)) { return __builtin_convertvector(v, i8); }, y4);
    const F fx = x4 - K::to_real(qx);
    const F fy = y4 - K::to_real(qy);
    const I sure =
        (fx > plan.thr4) & (fx < plan.below_one) & (fy > plan.thr4) & (fy < plan.below_one);
    const I i2 = qx >> 2;
    const I j2 = qy >> 2;
    const I code =
        K::add(K::add(K::sub(K::mul(im16, K::add(i2, j2)), K::mul(j2, K::splat(16))), base),
               K::add(qx & 3, K::mul(qy & 3, K::splat(4))));
    K::store(out + c, code);
    std::uint64_t words[sizeof sure / 8];
    std::memcpy(words, &sure, sizeof words);
    std::uint64_t all = ~std::uint64_t{0};
    for (const std::uint64_t w : words) all &= w;
    if (all != ~std::uint64_t{0}) {
      // Listed without branches: every column is written, the count grows
      // by the unsure ones.
      std::int32_t flags[kStep];
      std::memcpy(flags, &sure, sizeof flags);
      const std::int32_t lanes_in = std::min(kStep, c1 - c);
      for (std::int32_t l = 0; l < lanes_in; ++l) {
        pending[npending] = c + l;
        npending += flags[l] == 0 ? 1 : 0;
      }
    }
  }
}

// Whether the margins of the quick placement hold: they assume growing
// steps (positive reciprocal steps) and finite grid values.
bool quick_placement_applies(const PqkSetup& s) {
  const float v[] = {s.rdlm,  s.rdph,  s.wb,    s.sb,    s.almwb,
                     s.almeb, s.aphsb, s.aphnb, s.stph0, s.ctph0};
  for (const float x : v) {
    if (!std::isfinite(x)) return false;
  }
  return s.rdlm > 0.0f && s.rdph > 0.0f;
}

bool codes_portable(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                    const float* cosrlm, std::int32_t n, std::int32_t imjm, std::uint32_t* out,
                    CodeScratch* scratch) {
  if (scratch != nullptr) return quick_codes_loop(s, r, sinrlm, cosrlm, n, imjm, out, *scratch);
  return Kernel<kFullGroup>::codes_loop(s, r, sinrlm, cosrlm, n, imjm, out);
}

// The codes of a sub-row by its segment plan. Returns whether a code is
// kBadBox.
[[gnu::always_inline]] inline bool along_loop(const PqkSetup& s, const SubRowRotation& r,
                                              const ColumnTable& t, std::int32_t n,
                                              const RowPlan& plan, std::int32_t imjm,
                                              std::uint32_t* out, CodeScratch& codes,
                                              std::int32_t* pending, bool quick) {
  bool bad = false;
  std::int32_t npending = 0;
  const float* const sn = t.sin.data();
  const float* const cs = t.cos.data();
  for (std::int32_t j = 0; j < plan.nseg; ++j) {
    const std::int32_t c0 = j * kSegment;
    const std::int32_t c1 = std::min(c0 + kSegment, n);
    const SegmentPlan& p = plan.seg[j];
    switch (p.kind) {
      case SegmentKind::outside:
        std::fill(out + c0, out + c1, kNoBox);
        break;
      case SegmentKind::interior:
        line_codes(p, plan, s, t.rlm.data(), c0, c1, out, pending, npending);
        break;
      case SegmentKind::general:
        bad |=
            quick ? quick_codes_loop(s, r, sn + c0, cs + c0, c1 - c0, imjm, out + c0, codes)
                  : Kernel<kFullGroup>::codes_loop(s, r, sn + c0, cs + c0, c1 - c0, imjm, out + c0);
        break;
    }
  }
  bad |= place_listed(s, r, sn, cs, pending, npending, imjm, out, codes);
  return bad;
}

// The AVX2 build of the kernel passes 256-bit vectors in registers; its
// helpers, compiled for the base instruction set, would expect them in memory
// wherever one is not inlined. Every helper that takes or returns a vector is
// marked always_inline and called directly (never through a function
// pointer, which only an optimised build would inline), so the AVX2 build is
// sound at every optimisation level.
#if defined(__x86_64__)
#define PREP_HAVE_AVX2_KERNEL 1
[[gnu::target("avx2")]] bool codes_avx2(const PqkSetup& s, const SubRowRotation& r,
                                        const float* sinrlm, const float* cosrlm, std::int32_t n,
                                        std::int32_t imjm, std::uint32_t* out,
                                        CodeScratch* scratch) {
  if (scratch != nullptr) return quick_codes_loop(s, r, sinrlm, cosrlm, n, imjm, out, *scratch);
  return Kernel<kFullGroup>::codes_loop(s, r, sinrlm, cosrlm, n, imjm, out);
}
[[gnu::target("avx2")]] bool along_avx2(const PqkSetup& s, const SubRowRotation& r,
                                        const ColumnTable& t, std::int32_t n, const RowPlan& plan,
                                        std::int32_t imjm, std::uint32_t* out, CodeScratch& codes,
                                        std::int32_t* pending, bool quick) {
  return along_loop(s, r, t, n, plan, imjm, out, codes, pending, quick);
}
#endif

}  // namespace

std::uint32_t subpoint_code(const PqkSetup& s, const SubRowRotation& r, float sinrlm, float cosrlm,
                            std::int32_t imjm) {
  const float cc = r.cosaph * cosrlm;
  const float anum = r.cosaph * sinrlm;
  const float denom = r.sinaph_stph0 + cc * s.ctph0;
  const float alm = atan2_32(anum, denom);
  const float aph = asin32(r.sinaph_ctph0 - s.stph0 * cc);
  bool inside = false;
  float p = 0;
  float q = 0;
  std::int32_t k = 0;
  pqk_box(s, alm, aph, inside, p, q, k);
  if (!inside) return kNoBox;
  const std::int32_t issb = trunc_i32(kAssb * p) + 1;
  const std::int32_t jssb = trunc_i32(kAssb * q) + 1;
  if (issb < 1 || issb > 4 || jssb < 1 || jssb > 4 || k < 1 || k > imjm) return kBadBox;
  return static_cast<std::uint32_t>(k - 1) * 16u +
         static_cast<std::uint32_t>((issb - 1) + 4 * (jssb - 1));
}

namespace {

[[gnu::always_inline]] inline void rotate_loop(const PqkSetup& s, const SubRowRotation& r,
                                               const float* sinrlm, const float* cosrlm,
                                               std::int32_t n, float* anum, float* denom,
                                               float* arg, float* alm, float* aph) {
  for (std::int32_t c = 0; c < n; c += 8) {
    f8 sn, cs;
    std::memcpy(&sn, sinrlm + c, sizeof sn);
    std::memcpy(&cs, cosrlm + c, sizeof cs);
    const f8 cc = r.cosaph * cs;
    const f8 an = r.cosaph * sn;
    const f8 dn = r.sinaph_stph0 + cc * s.ctph0;
    const f8 ag = r.sinaph_ctph0 - s.stph0 * cc;
    const f8 al = lanes::atan2(an, dn);
    f8 ap = lanes::asin_small(ag);
    std::memcpy(anum + c, &an, sizeof an);
    std::memcpy(denom + c, &dn, sizeof dn);
    std::memcpy(arg + c, &ag, sizeof ag);
    std::memcpy(alm + c, &al, sizeof al);
    std::memcpy(aph + c, &ap, sizeof ap);
    for (std::int32_t l = 0; l < 8 && c + l < n; ++l) {
      const float a = std::fabs(arg[c + l]);
      if (a > 0.5f && a <= 1.0f) aph[c + l] = asin32(arg[c + l]);
      // Beyond 1 (rounded past the rotated pole) asin32 would raise the
      // invalid flag; these points need not be placed ones, so their NaN is
      // formed without it (the same bits).
      if (a > 1.0f) aph[c + l] = std::copysign(std::numeric_limits<float>::quiet_NaN(), arg[c + l]);
    }
  }
}

#if defined(PREP_HAVE_AVX2_KERNEL)
[[gnu::target("avx2")]] void rotate_avx2(const PqkSetup& s, const SubRowRotation& r,
                                         const float* sinrlm, const float* cosrlm, std::int32_t n,
                                         float* anum, float* denom, float* arg, float* alm,
                                         float* aph) {
  rotate_loop(s, r, sinrlm, cosrlm, n, anum, denom, arg, alm, aph);
}
#endif

}  // namespace

void rotate_points(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                   const float* cosrlm, std::int32_t n, float* anum, float* denom, float* arg,
                   float* alm, float* aph) {
#if defined(PREP_HAVE_AVX2_KERNEL)
  static const bool avx2 = code_kernel_available(CodeKernel::avx2);
  if (avx2) {
    rotate_avx2(s, r, sinrlm, cosrlm, n, anum, denom, arg, alm, aph);
    return;
  }
#endif
  rotate_loop(s, r, sinrlm, cosrlm, n, anum, denom, arg, alm, aph);
}

bool code_kernel_available(CodeKernel kernel) {
  if (kernel == CodeKernel::portable) return true;
#if defined(PREP_HAVE_AVX2_KERNEL)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void CodeScratch::reserve(std::int32_t n) {
  const std::int32_t padded = (n + kCodeGroup - 1) / kCodeGroup * kCodeGroup;
  if (static_cast<std::int64_t>(index.size()) >= padded) return;
  index.acquire(padded);
  sinrlm.acquire(padded);
  cosrlm.acquire(padded);
  codes.acquire(padded);
}

bool subpoint_codes_with(CodeKernel kernel, bool quick, const PqkSetup& s, const SubRowRotation& r,
                         const float* sinrlm, const float* cosrlm, std::int32_t n,
                         std::int32_t imjm, std::uint32_t* out, CodeScratch& scratch) {
  CodeScratch* const work = quick && quick_placement_applies(s) ? &scratch : nullptr;
  if (work != nullptr) work->reserve(n);
#if defined(PREP_HAVE_AVX2_KERNEL)
  if (kernel == CodeKernel::avx2) return codes_avx2(s, r, sinrlm, cosrlm, n, imjm, out, work);
#endif
  (void)kernel;
  return codes_portable(s, r, sinrlm, cosrlm, n, imjm, out, work);
}

bool subpoint_codes(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                    const float* cosrlm, std::int32_t n, std::int32_t imjm, std::uint32_t* out,
                    CodeScratch& scratch) {
  static const CodeKernel best =
      code_kernel_available(CodeKernel::avx2) ? CodeKernel::avx2 : CodeKernel::portable;
  return subpoint_codes_with(best, true, s, r, sinrlm, cosrlm, n, imjm, out, scratch);
}

bool subpoint_codes_along_with(CodeKernel kernel, const PqkSetup& s, const SubRowRotation& r,
                               const SubColumnTables& t, const RowPlan& plan, SubColumn k,
                               std::int32_t imjm, std::uint32_t* out, CodeScratch& codes,
                               PlanScratch& scratch) {
  const bool quick = quick_placement_applies(s);
  codes.reserve(t.n);
  scratch.reserve(t.n);
  std::int32_t* const pending = scratch.pending.data();
  const ColumnTable& table = t.of(k);
#if defined(PREP_HAVE_AVX2_KERNEL)
  if (kernel == CodeKernel::avx2) {
    return along_avx2(s, r, table, t.n, plan, imjm, out, codes, pending, quick);
  }
#endif
  (void)kernel;
  return along_loop(s, r, table, t.n, plan, imjm, out, codes, pending, quick);
}

bool subpoint_codes_along(const PqkSetup& s, const SubRowRotation& r, const SubColumnTables& t,
                          const RowPlan& plan, SubColumn k, std::int32_t imjm, std::uint32_t* out,
                          CodeScratch& codes, PlanScratch& scratch) {
  static const CodeKernel best =
      code_kernel_available(CodeKernel::avx2) ? CodeKernel::avx2 : CodeKernel::portable;
  return subpoint_codes_along_with(best, s, r, t, plan, k, imjm, out, codes, scratch);
}

}  // namespace prep
