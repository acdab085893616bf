#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "prep/util/elementary.hpp"
#include "support/float_bits.hpp"
#include "support/mpfr_reference.hpp"

// The vector forms are called directly here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {
namespace {

using test::mpfr_reference;
using test::same_float;

struct Pair {
  float y;
  float x;
};

// A pair by its bits, for messages (printing would take a subnormal as
// zero under denormals-are-zero).
std::string bits_of(float y, float x) {
  char text[40];
  std::snprintf(text, sizeof text, "(%08x, %08x)", std::bit_cast<std::uint32_t>(y),
                std::bit_cast<std::uint32_t>(x));
  return text;
}

// Pairs whose exact arctangent lies very close to a midpoint between two
// floats. The first lie within 4e-11 units in the last place: y/x is a
// continued-fraction convergent of tan(m) (or tan(pi - m)) for a float
// midpoint m; two for each way through the evaluation: |y| <= |x| or not,
// x positive or negative, and the three intervals of min/max.
constexpr Pair kHardPairs[] = {
    {0x1.b9c56p-24f, 0x1.bcd008p-6f},
    {0x1.b32fbap-32f, 0x1.e4508cp-14f},
    {0x1.011f2p+22f, 0x1.3254bp+23f},
    {0x1.33537ap-31f, 0x1.5bdc24p-30f},
    {0x1.4c2bp+5f, 0x1.02cf68p+6f},
    {0x1.d0d77p-22f, 0x1.aaa5e8p-21f},
    {0x1.ff8b0cp+7f, -0x1.28e7c8p+24f},
    {0x1.dc486p+23f, -0x1.aefbaep+29f},
    {0x1.15453cp-20f, -0x1.f291bcp-19f},
    {0x1.50638ap+15f, -0x1.c6306cp+16f},
    {0x1.7355acp+17f, -0x1.4ef2fap+18f},
    {0x1.833c32p-13f, -0x1.15236ep-12f},
    {0x1.3e3d24p+16f, 0x1.90146cp+9f},
    {0x1.3328c4p-12f, 0x1.d68618p-18f},
    {0x1.d62eaep-14f, 0x1.d21e0ap-15f},
    {0x1.a28e36p+3f, 0x1.56d1a4p+2f},
    {0x1.c9579cp+1f, 0x1.c22d62p+1f},
    {0x1.b7e7f6p+1f, 0x1.10d9e6p+1f},
    {0x1.d52f04p-6f, -0x1.5efb48p-13f},
    {0x1.460eacp+10f, -0x1.ebdb48p+2f},
    {0x1.277e3p+22f, -0x1.1aa72p+20f},
    {0x1.60656ap+17f, -0x1.4d45cap+15f},
    {0x1.3eddb4p+10f, -0x1.2105f4p+10f},
    {0x1.474f44p+6f, -0x1.2d56ep+6f},
    // The hardest of x = +-1 and of y = 1 over every float (within 4e-9).
    {0x1.110b46p-25f, -1.0f},
    {0x1.ac6ff4p-10f, 1.0f},
    {1.0f, 0x1.c1f3c4p+18f},
    {1.0f, 0x1.5622dcp+1f},
};

// The hard pairs with both signs of y, and scaled by powers of two (which
// keeps their quotient) down to subnormal and up to huge operands.
std::vector<Pair> hard_pairs() {
  std::vector<Pair> pairs;
  for (const Pair& p : kHardPairs) {
    for (const int scale : {0, -100, -140, 90}) {
      const float y = std::ldexp(p.y, scale);
      const float x = std::ldexp(p.x, scale);
      if (!std::isfinite(y) || !std::isfinite(x)) continue;
      pairs.push_back({y, x});
      pairs.push_back({-y, x});
    }
  }
  return pairs;
}

TEST(Atan2_32, HardPairsAreCorrectlyRounded) {
  for (const Pair& p : hard_pairs()) {
    EXPECT_TRUE(same_float(atan2_32(p.y, p.x), mpfr_reference(mpfr_atan2, p.y, p.x)))
        << bits_of(p.y, p.x);
  }
}

// A finite float with the given exponent field (0 for zero and
// subnormals) and random significand and sign.
float with_exponent(std::mt19937_64& gen, int field) {
  const auto b = static_cast<std::uint32_t>(gen());
  return test::from_bits((b & 0x807fffffu) | (static_cast<std::uint32_t>(field) << 23));
}

// Random pairs of the kinds that matter: any exponents, comparable
// magnitudes, near the diagonals y = +-x, near the axes, quotients near
// 2^-126 (results at the flush edge), and x or y = +-1.
std::vector<Pair> random_pairs(int n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  auto uniform = [&gen](int lo, int hi) {
    return lo + static_cast<int>(gen() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  std::vector<Pair> pairs;
  pairs.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    float y = 0;
    float x = 0;
    switch (i % 6) {
      case 0:
        y = with_exponent(gen, uniform(0, 254));
        x = with_exponent(gen, uniform(0, 254));
        break;
      case 1: {
        const int e = uniform(1, 254);
        y = with_exponent(gen, e);
        x = with_exponent(gen, std::min(254, std::max(1, e + uniform(-2, 2))));
        break;
      }
      case 2: {
        x = with_exponent(gen, uniform(1, 253));
        const std::uint32_t off = static_cast<std::uint32_t>(uniform(-64, 64));
        y = test::from_bits(((std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) + off) |
                            (static_cast<std::uint32_t>(gen()) & 0x80000000u));
        break;
      }
      case 3: {
        const int e = uniform(1, 200);
        y = with_exponent(gen, e);
        x = with_exponent(gen, e + uniform(8, 54));
        break;
      }
      case 4: {
        const int e = uniform(1, 128);
        y = with_exponent(gen, e);
        x = with_exponent(gen, e + uniform(124, 126));
        break;
      }
      default:
        y = with_exponent(gen, uniform(60, 190));
        x = (gen() & 1) != 0 ? 1.0f : -1.0f;
        break;
    }
    if ((gen() & 1) != 0) std::swap(y, x);
    pairs.push_back({y, x});
  }
  return pairs;
}

TEST(Atan2_32, RandomPairsAreCorrectlyRounded) {
  int wrong = 0;
  for (const Pair& p : random_pairs(1000000, 20261230)) {
    const float got = atan2_32(p.y, p.x);
    const float want = mpfr_reference(mpfr_atan2, p.y, p.x);
    if (!same_float(got, want) && ++wrong <= 10) {
      ADD_FAILURE() << "atan2 of " << bits_of(p.y, p.x) << " = " << std::hexfloat << got << ", not "
                    << want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPiF = 0x1.921fb6p+1f;
constexpr float kHalfPiF = 0x1.921fb6p+0f;
constexpr float kQuarterPiF = 0x1.921fb6p-1f;
constexpr float kThreeQuarterPiF = 0x1.2d97c8p+1f;

struct Special {
  float y;
  float x;
  float want;
  int flags;  // raised besides inexact
};

// Zeros, infinities and NaN as C gives them; extreme quotients that must
// neither overflow nor underflow on the way; subnormal operands, taken at
// their exact values; results at the flush edge.
const Special kSpecials[] = {
    {0.0f, 0.0f, 0.0f, 0},
    {-0.0f, 0.0f, -0.0f, 0},
    {0.0f, -0.0f, kPiF, 0},
    {-0.0f, -0.0f, -kPiF, 0},
    {0.0f, 2.0f, 0.0f, 0},
    {-0.0f, 2.0f, -0.0f, 0},
    {0.0f, -2.0f, kPiF, 0},
    {-0.0f, -2.0f, -kPiF, 0},
    {3.0f, 0.0f, kHalfPiF, 0},
    {3.0f, -0.0f, kHalfPiF, 0},
    {-3.0f, 0.0f, -kHalfPiF, 0},
    {kInf, kInf, kQuarterPiF, 0},
    {kInf, -kInf, kThreeQuarterPiF, 0},
    {-kInf, kInf, -kQuarterPiF, 0},
    {-kInf, -kInf, -kThreeQuarterPiF, 0},
    {1.0f, kInf, 0.0f, 0},
    {-1.0f, kInf, -0.0f, 0},
    {1.0f, -kInf, kPiF, 0},
    {-1.0f, -kInf, -kPiF, 0},
    {kInf, 1.0f, kHalfPiF, 0},
    {-kInf, -1.0f, -kHalfPiF, 0},
    {kInf, 0.0f, kHalfPiF, 0},
    {0.0f, kInf, 0.0f, 0},
    {-0.0f, -kInf, -kPiF, 0},
    {kNaN, 1.0f, kNaN, 0},
    {1.0f, kNaN, kNaN, 0},
    {kNaN, kInf, kNaN, 0},
    {0.0f, kNaN, kNaN, 0},
    {kNaN, kNaN, kNaN, 0},
    {1.0f, 1.0f, kQuarterPiF, 0},
    {-1.0f, -1.0f, -kThreeQuarterPiF, 0},
    {3e38f, 1e-38f, kHalfPiF, 0},
    {3e38f, -1e-38f, kHalfPiF, 0},
    {1e-38f, 3e38f, 0.0f, FE_UNDERFLOW},
    {1e-38f, 1e10f, 0.0f, FE_UNDERFLOW},
    {-1e-38f, 1e10f, -0.0f, FE_UNDERFLOW},
    {1e-38f, -1e10f, kPiF, 0},
    {0x1p-149f, 3e38f, 0.0f, FE_UNDERFLOW},
    {-0x1p-149f, 3e38f, -0.0f, FE_UNDERFLOW},
    {0x1p-149f, -3e38f, kPiF, 0},
    {3e38f, 0x1p-149f, kHalfPiF, 0},
    {0x1p-149f, 0x1p-149f, kQuarterPiF, 0},
    {0x1p-149f, -0x1p-148f, 0x1.56c6e8p+1f, 0},  // pi - atan(1/2)
    {0x1p-149f, 1.0f, 0.0f, FE_UNDERFLOW},
    {1.0f, 0x1p-149f, kHalfPiF, 0},
    {0x1p-126f, 1.0f, 0x1p-126f, 0},
    {0x1p-127f, 0.5f, 0x1p-126f, 0},
    {0x1p-100f, 0x1p26f, 0x1p-126f, 0},
    {0x1.fffffcp-127f, 1.0f, 0.0f, FE_UNDERFLOW},
    {-0x1.fffffcp-127f, 1.0f, -0.0f, FE_UNDERFLOW},
    {0x1.000002p-125f, 2.0f, 0x1.000002p-126f, 0},
};

TEST(Atan2_32, SpecialValuesAndFlagsAsC) {
  constexpr int kChecked = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
  for (const Special& c : kSpecials) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float r = atan2_32(c.y, c.x);
    const int flags = std::fetestexcept(kChecked);
    EXPECT_TRUE(same_float(r, c.want)) << bits_of(c.y, c.x) << ": " << std::hexfloat << r;
    EXPECT_TRUE(same_float(c.want, mpfr_reference(mpfr_atan2, c.y, c.x))) << bits_of(c.y, c.x);
    EXPECT_EQ(flags, c.flags) << bits_of(c.y, c.x);
  }
  // A signaling NaN raises invalid, as every arithmetic operation does.
  const float snan = std::numeric_limits<float>::signaling_NaN();
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile float r = atan2_32(snan, 1.0f);
  EXPECT_TRUE(std::isnan(r));
  EXPECT_TRUE(std::fetestexcept(FE_INVALID));
}

// The results do not depend on denormals-are-zero and flush-to-zero (the
// tests run under both; here both are cleared for the subnormal pairs).
TEST(Atan2_32, SubnormalOperandsWithoutDenormalsAreZero) {
  std::vector<Pair> pairs;
  for (const Special& c : kSpecials) pairs.push_back({c.y, c.x});
  for (const Pair& p : hard_pairs()) pairs.push_back(p);
  std::vector<float> with(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) with[i] = atan2_32(pairs[i].y, pairs[i].x);
  std::vector<float> without(pairs.size());
  {
    const test::WithoutFlushToZero plain;
    for (std::size_t i = 0; i < pairs.size(); ++i) without[i] = atan2_32(pairs[i].y, pairs[i].x);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_TRUE(same_float(with[i], without[i])) << bits_of(pairs[i].y, pairs[i].x);
  }
}

// The vector forms over 16 pairs, built for the base instruction set and
// for AVX2: the two-vector pack and the single vector (the second half).
struct VectorResults {
  float pack[16];
  float single[8];
};

// Vectors pass only inside the always-inlined helper, never across the
// boundary of a function built for another instruction set.
[[gnu::always_inline]] inline VectorResults vector_forms(const float* y, const float* x) {
  lanes::Pack<lanes::f8, 2> py, px;
  std::memcpy(&py, y, sizeof py);
  std::memcpy(&px, x, sizeof px);
  VectorResults r;
  const lanes::Pack<lanes::f8, 2> p = lanes::atan2(py, px);
  const lanes::f8 s = lanes::atan2(py.v[1], px.v[1]);
  std::memcpy(r.pack, &p, sizeof r.pack);
  std::memcpy(r.single, &s, sizeof r.single);
  return r;
}

VectorResults vector_plain(const float* y, const float* x) {
  return vector_forms(y, x);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] VectorResults vector_avx2(const float* y, const float* x) {
  return vector_forms(y, x);
}
#endif

// Every lane gives the bits of atan2_32 and raises no flag that the scalar
// calls of its 16 pairs would not (besides inexact).
TEST(ElementaryLanes, Atan2GivesTheBitsOfTheScalarFunction) {
  std::vector<Pair> pairs;
  for (const Special& c : kSpecials) pairs.push_back({c.y, c.x});
  for (const Pair& p : hard_pairs()) pairs.push_back(p);
  const std::vector<Pair> random = random_pairs(60000, 7);
  pairs.insert(pairs.end(), random.begin(), random.end());
  while (pairs.size() % 16 != 0) pairs.push_back({1.0f, 2.0f});

  using Form = VectorResults (*)(const float*, const float*);
  std::vector<std::pair<const char*, Form>> forms = {{"plain", vector_plain}};
  const char* no_avx2 = nullptr;  // why the AVX2 form is left out
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    forms.emplace_back("avx2", vector_avx2);
  } else {
    no_avx2 = "the processor has no AVX2";
  }
#else
  no_avx2 = "not an x86-64 build";
#endif
  constexpr int kChecked = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
  for (std::size_t at = 0; at < pairs.size(); at += 16) {
    float y[16], x[16], want[16];
    int allowed = 0;
    for (int l = 0; l < 16; ++l) {
      y[l] = pairs[at + l].y;
      x[l] = pairs[at + l].x;
      std::feclearexcept(FE_ALL_EXCEPT);
      volatile float r = atan2_32(y[l], x[l]);
      allowed |= std::fetestexcept(kChecked);
      want[l] = r;
    }
    for (const auto& [name, form] : forms) {
      std::feclearexcept(FE_ALL_EXCEPT);
      const VectorResults r = form(y, x);
      volatile float sink = r.pack[0];
      (void)sink;
      const int raised = std::fetestexcept(kChecked);
      ASSERT_EQ(raised & ~allowed, 0) << name << " from pair " << at;
      for (int l = 0; l < 16; ++l) {
        ASSERT_TRUE(same_float(r.pack[l], want[l])) << name << ": " << bits_of(y[l], x[l]);
      }
      for (int l = 0; l < 8; ++l) {
        ASSERT_TRUE(same_float(r.single[l], want[8 + l]))
            << name << ": " << bits_of(y[8 + l], x[8 + l]);
      }
    }
  }
  if (no_avx2 != nullptr) GTEST_SKIP() << no_avx2 << ": AVX2 form not checked";
}

}  // namespace
}  // namespace prep
