// Subpoint codes: the element-wise form of pqk_new's rotation and box test.
//
// The vector kernel performs, lane by lane, exactly the float and integer
// operations of pqk_place and pqk_box in their order, with the arcsine and
// arctangent of prep/util/elementary.hpp, so each lane gives the bits of
// the scalar code. Two differences are only of form: the box test runs on
// every lane and selects its result (the scalar code returns early), and the
// truncation to an integer selects INT32_MIN for a value out of range before
// it converts, as trunc_i32 does.
#include "prep/topo/terrain/subpoint_codes.hpp"

#include <algorithm>
#include <cstring>

#include "prep/util/elementary.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {
namespace {

constexpr float kAssb = 4.0f;

using lanes::f8;
using lanes::i8;
using lanes::Pack;
using u8 = std::uint32_t __attribute__((vector_size(32)));

// Columns per step of the kernel: 4 vectors of 8.
constexpr int kGroup = 4;
using F = Pack<f8, kGroup>;
using I = Pack<i8, kGroup>;
static_assert(kCodeGroup == 8 * kGroup && sizeof(I) == sizeof(std::int32_t) * kCodeGroup);

[[gnu::always_inline]] inline i8 select8(i8 m, i8 a, i8 b) {
  return (m & a) | (~m & b);
}

[[gnu::always_inline]] inline I select(const I& m, const I& a, const I& b) {
  return lanes::each<kGroup>(select8, m, a, b);
}

// trunc_i32 lane by lane.
[[gnu::always_inline]] inline I truncate(const F& x) {
  return lanes::each<kGroup>(
      [](f8 v) {
        const i8 in_range = (v >= -2147483648.0f) & (v < 2147483648.0f);
        const f8 safe = reinterpret_cast<f8>(in_range & reinterpret_cast<i8>(v));
        const i8 t = __builtin_convertvector(safe, i8);
        return select8(in_range, t, i8{} + std::numeric_limits<std::int32_t>::min());
      },
      x);
}

[[gnu::always_inline]] inline F to_real(const I& x) {
  return lanes::each<kGroup>([](i8 v) { return __builtin_convertvector(v, f8); }, x);
}

// Signed division by 2, truncating toward zero.
[[gnu::always_inline]] inline I half(const I& x) {
  return lanes::each<kGroup>(
      [](i8 v) { return (v + reinterpret_cast<i8>(reinterpret_cast<u8>(v) >> 31)) >> 1; }, x);
}

// Integer sums, differences and products that wrap modulo 2^32.
[[gnu::always_inline]] inline I add(const I& a, const I& b) {
  return lanes::each<kGroup>(
      [](i8 x, i8 y) {
        return reinterpret_cast<i8>(reinterpret_cast<u8>(x) + reinterpret_cast<u8>(y));
      },
      a, b);
}
[[gnu::always_inline]] inline I sub(const I& a, const I& b) {
  return lanes::each<kGroup>(
      [](i8 x, i8 y) {
        return reinterpret_cast<i8>(reinterpret_cast<u8>(x) - reinterpret_cast<u8>(y));
      },
      a, b);
}
[[gnu::always_inline]] inline I mul(const I& a, const I& b) {
  return lanes::each<kGroup>(
      [](i8 x, i8 y) {
        return reinterpret_cast<i8>(reinterpret_cast<u8>(x) * reinterpret_cast<u8>(y));
      },
      a, b);
}

[[gnu::always_inline]] inline I splat(std::int32_t v) {
  return lanes::broadcast<i8, kGroup>(i8{} + v);
}

// The codes of 8 * kGroup subpoints; sets `large` where the arcsine argument
// exceeds 0.5 in magnitude, where the lane's code is of no use and the
// scalar code takes over.
[[gnu::always_inline]] inline I codes_of(const PqkSetup& s, const SubRowRotation& r,
                                         const F& sinrlm, const F& cosrlm, std::int32_t imjm,
                                         I& large) {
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

[[gnu::always_inline]] inline bool codes_loop(const PqkSetup& s, const SubRowRotation& r,
                                              const float* sinrlm, const float* cosrlm,
                                              std::int32_t n, std::int32_t imjm,
                                              std::uint32_t* out) {
  I bad_boxes = splat(0);
  for (std::int32_t c = 0; c < n; c += kCodeGroup) {
    F sn, cs;
    std::memcpy(&sn, sinrlm + c, sizeof sn);
    std::memcpy(&cs, cosrlm + c, sizeof cs);
    I large;
    const I code = codes_of(s, r, sn, cs, imjm, large);
    std::memcpy(out + c, &code, sizeof code);
    bad_boxes = bad_boxes | (code == static_cast<std::int32_t>(kBadBox));
    std::uint64_t any[sizeof large / 8];
    std::memcpy(any, &large, sizeof any);
    std::uint64_t some = 0;
    for (const std::uint64_t w : any) some |= w;
    if (some != 0) {
      std::int32_t flags[kCodeGroup];
      std::memcpy(flags, &large, sizeof flags);
      for (int l = 0; l < kCodeGroup && c + l < n; ++l) {
        if (flags[l] != 0) {
          out[c + l] = subpoint_code(s, r, sinrlm[c + l], cosrlm[c + l], imjm);
          bad_boxes.v[0][0] |= out[c + l] == kBadBox ? -1 : 0;
        }
      }
    }
  }
  std::uint64_t words[sizeof bad_boxes / 8];
  std::memcpy(words, &bad_boxes, sizeof words);
  std::uint64_t any = 0;
  for (const std::uint64_t w : words) any |= w;
  // The lanes past n may hold anything.
  return any != 0 && std::find(out, out + n, kBadBox) != out + n;
}

bool codes_portable(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                    const float* cosrlm, std::int32_t n, std::int32_t imjm, std::uint32_t* out) {
  return codes_loop(s, r, sinrlm, cosrlm, n, imjm, out);
}

#if defined(__x86_64__)
#define PREP_HAVE_AVX2_KERNEL 1
[[gnu::target("avx2")]] bool codes_avx2(const PqkSetup& s, const SubRowRotation& r,
                                        const float* sinrlm, const float* cosrlm, std::int32_t n,
                                        std::int32_t imjm, std::uint32_t* out) {
  return codes_loop(s, r, sinrlm, cosrlm, n, imjm, out);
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

bool code_kernel_available(CodeKernel kernel) {
  if (kernel == CodeKernel::portable) return true;
#if defined(PREP_HAVE_AVX2_KERNEL)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool subpoint_codes_with(CodeKernel kernel, const PqkSetup& s, const SubRowRotation& r,
                         const float* sinrlm, const float* cosrlm, std::int32_t n,
                         std::int32_t imjm, std::uint32_t* out) {
#if defined(PREP_HAVE_AVX2_KERNEL)
  if (kernel == CodeKernel::avx2) {
    return codes_avx2(s, r, sinrlm, cosrlm, n, imjm, out);
  }
#endif
  (void)kernel;
  return codes_portable(s, r, sinrlm, cosrlm, n, imjm, out);
}

bool subpoint_codes(const PqkSetup& s, const SubRowRotation& r, const float* sinrlm,
                    const float* cosrlm, std::int32_t n, std::int32_t imjm, std::uint32_t* out) {
  static const CodeKernel best =
      code_kernel_available(CodeKernel::avx2) ? CodeKernel::avx2 : CodeKernel::portable;
  return subpoint_codes_with(best, s, r, sinrlm, cosrlm, n, imjm, out);
}

}  // namespace prep
