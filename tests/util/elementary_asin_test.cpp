#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "prep/util/elementary.hpp"
#include "support/float_bits.hpp"
#include "support/mpfr_reference.hpp"

// The vector forms are called directly here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {
namespace {

using test::bits;
using test::mpfr_reference;
using test::same_float;

constexpr int kBadFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The arguments whose exact arcsine and arccosine lie closest to a midpoint
// between two floats, found by checking every float of [-1, 1] (both signs
// are tested here). The first three of asin and the first six of acos are
// all the arguments whose rounding the double evaluation leaves in doubt.
// The nearest lie 2^-30.4 (asin) and 2^-33.5 (acos) of an ulp from the
// midpoint.
const std::uint32_t kAsinHardCases[] = {
    0x3f083a1au, 0x3de5fa1eu, 0x3d07959cu,  // 2^-30.4, 2^-28.6, 2^-27.3 ulp
    0x3d09bf86u, 0x39e89768u, 0x3d17817cu, 0x3eb7f139u, 0x3ecdbda0u, 0x3dd870c6u,
    0x3eb89b64u, 0x3abffffcu, 0x3a9dd669u, 0x3d1561aeu, 0x3a1285ffu, 0x3b1b2966u,
    0x3e9f4c6bu, 0x3bc67256u, 0x3eb163e5u, 0x3bbbe9a8u, 0x39e89767u,
};
const std::uint32_t kAcosHardCases[] = {
    0x39826222u, 0x328885a3u, 0xbc406ccdu,  // 2^-33.5, 2^-30.9, 2^-29.9 ulp
    0x3c8a2f9bu, 0xba9d5f75u, 0x3b7d281bu,  // 2^-28.0 to 2^-27.3
    0xbe668cd1u, 0xba66deedu, 0x3a6a490fu, 0xbe6dff37u, 0xb3ddde97u, 0x328885a4u,
    0x328885a2u, 0x3bc1dfd8u, 0xbf006330u, 0xbd56bd25u, 0x3db6ec75u, 0x328885a5u,
    0xbe75ceeeu, 0x3e0b7255u, 0x3a9e4c86u, 0x3bf77288u,
};

TEST(Asin32, MatchesMpfrOnTheHardestArguments) {
  for (const std::uint32_t b : kAsinHardCases) {
    for (const float x : {std::bit_cast<float>(b), -std::bit_cast<float>(b)}) {
      EXPECT_TRUE(same_float(asin32(x), mpfr_reference(mpfr_asin, x))) << std::hexfloat << x;
    }
  }
}

TEST(Acos32, MatchesMpfrOnTheHardestArguments) {
  for (const std::uint32_t b : kAcosHardCases) {
    for (const float x : {std::bit_cast<float>(b), -std::bit_cast<float>(b)}) {
      EXPECT_TRUE(same_float(acos32(x), mpfr_reference(mpfr_acos, x))) << std::hexfloat << x;
    }
  }
}

// A million arguments: half of them of uniformly random bits in [-1, 1]
// (every binade down to the subnormals alike), half uniform in [-1, 1]
// (mostly the reduced branch |x| > 0.5). No invalid, divide-by-zero or
// overflow flag arises.
void expect_mpfr_on_random_arguments(float (*fn)(float), test::MpfrFunction1 reference,
                                     unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::uint32_t> magnitude(0, 0x3f800000u);
  std::uniform_int_distribution<std::uint32_t> sign(0, 1);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  int mismatches = 0;
  int flags = 0;
  for (int n = 0; n < 1000000; ++n) {
    const float x =
        n % 2 == 0 ? std::bit_cast<float>(magnitude(gen) | (sign(gen) << 31)) : uniform(gen);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float r = fn(x);
    flags |= std::fetestexcept(kBadFlags);
    if (!same_float(r, mpfr_reference(reference, x)) && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << "x = " << x << ": " << r << ", MPFR "
                    << mpfr_reference(reference, x);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(flags, 0);
}

TEST(Asin32, MatchesMpfrOnAMillionRandomArguments) {
  expect_mpfr_on_random_arguments(asin32, mpfr_asin, 141);
}

TEST(Acos32, MatchesMpfrOnAMillionRandomArguments) {
  expect_mpfr_on_random_arguments(acos32, mpfr_acos, 142);
}

TEST(AsinAcos, OutsideTheDomainGiveNaNWithTheInvalidFlag) {
  std::mt19937 gen(143);
  std::uniform_int_distribution<std::uint32_t> beyond_one(0x3f800001u, 0x7f800000u);
  std::vector<float> xs = {
      std::nextafter(1.0f, 2.0f),       -std::nextafter(1.0f, 2.0f), 2.0f, -kInf, kInf,
      std::numeric_limits<float>::max()};
  for (int n = 0; n < 1000; ++n)
    xs.push_back(std::bit_cast<float>(beyond_one(gen) | (n % 2u) << 31));
  for (const float x : xs) {
    for (float (*fn)(float) : {asin32, acos32}) {
      std::feclearexcept(FE_ALL_EXCEPT);
      volatile float r = fn(x);
      EXPECT_TRUE(std::isnan(r)) << x;
      EXPECT_TRUE(std::fetestexcept(FE_INVALID)) << x;
    }
  }
  // A NaN argument gives a NaN without the flag.
  for (float (*fn)(float) : {asin32, acos32}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float r = fn(kNaN);
    EXPECT_TRUE(std::isnan(r));
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Exact values, signed zeros and the flush of subnormal results.
TEST(AsinAcos, EndsZerosAndSubnormals) {
  const float half_pi = 0x1.921fb6p+0f;  // pi/2 rounded
  const float pi = 0x1.921fb6p+1f;       // pi rounded
  const float sub = std::bit_cast<float>(0x00000001u);
  const float big_sub = std::bit_cast<float>(0x007fffffu);
  const float fmin = std::numeric_limits<float>::min();
  struct Case {
    float x;
    float asin;
    float acos;
    bool asin_underflows;
  };
  const Case cases[] = {
      {0.0f, 0.0f, half_pi, false},         {-0.0f, -0.0f, half_pi, false},
      {1.0f, half_pi, 0.0f, false},         {-1.0f, -half_pi, pi, false},
      {sub, 0.0f, half_pi, true},           {-sub, -0.0f, half_pi, true},
      {big_sub, 0.0f, half_pi, true},       {-big_sub, -0.0f, half_pi, true},
      {fmin, fmin, half_pi, false},         {-fmin, -fmin, half_pi, false},
      {0x1p-30f, 0x1p-30f, half_pi, false},
  };
  for (const Case& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float a = asin32(c.x);
    EXPECT_EQ(bits(a), bits(c.asin)) << std::hexfloat << c.x;
    EXPECT_EQ(std::fetestexcept(FE_UNDERFLOW) != 0, c.asin_underflows) << std::hexfloat << c.x;
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float b = acos32(c.x);
    EXPECT_EQ(bits(b), bits(c.acos)) << std::hexfloat << c.x;
    EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW | kBadFlags)) << std::hexfloat << c.x;
  }
  // The tiny arguments where asin(x) first moves off x, and the branch edges.
  for (const float x :
       {0x1.3p-12f, 0x1.8p-12f, 0x1p-11f, 0x1.6a09e6p-12f, 0.5f, std::nextafter(0.5f, 1.0f),
        std::nextafter(0.5f, 0.0f), std::nextafter(1.0f, 0.0f)}) {
    for (const float s : {x, -x}) {
      EXPECT_TRUE(same_float(asin32(s), mpfr_reference(mpfr_asin, s))) << std::hexfloat << s;
      EXPECT_TRUE(same_float(acos32(s), mpfr_reference(mpfr_acos, s))) << std::hexfloat << s;
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Lane by lane, asin_small over a pack of 2 vectors and over single vectors
// (n a multiple of 16), in the instruction set the caller is compiled for.
[[gnu::always_inline]] inline void asin_lanes_inline(const float* x, float* r, int n) {
  for (int c = 0; c < n; c += 16) {
    lanes::Pack<lanes::f8, 2> p;
    std::memcpy(&p.v[0], x + c, sizeof p.v[0]);
    std::memcpy(&p.v[1], x + c + 8, sizeof p.v[1]);
    const lanes::Pack<lanes::f8, 2> q = lanes::asin_small(p);
    if ((c / 16) % 2 == 0) {
      std::memcpy(r + c, &q.v[0], sizeof q.v[0]);
      std::memcpy(r + c + 8, &q.v[1], sizeof q.v[1]);
    } else {
      const lanes::f8 a = lanes::asin_small(p.v[0]);
      const lanes::f8 b = lanes::asin_small(p.v[1]);
      std::memcpy(r + c, &a, sizeof a);
      std::memcpy(r + c + 8, &b, sizeof b);
    }
  }
}

void asin_lanes_portable(const float* x, float* r, int n) {
  asin_lanes_inline(x, r, n);
}

// The same built for AVX2. Its helpers are always inlined, at every
// optimisation level, so no vector is passed to code built for the base
// instruction set.
#if defined(__x86_64__)
#define PREP_TEST_AVX2 1
[[gnu::target("avx2")]] void asin_lanes_avx2(const float* x, float* r, int n) {
  asin_lanes_inline(x, r, n);
}
#endif

// Arguments of the vector form: |x| <= 0.5 (random, hard cases, subnormals,
// zeros, the ends) with every fifth lane of no use (beyond 0.5, infinite,
// NaN), which must raise no flag.
std::vector<float> lane_arguments() {
  std::vector<float> xs;
  const float junk[] = {0.75f, -std::nextafter(0.5f, 1.0f),       1.0f, -2.0f, kInf, -kInf, kNaN,
                        1e30f, -std::numeric_limits<float>::max()};
  std::vector<float> useful = {0.0f,
                               -0.0f,
                               0.5f,
                               -0.5f,
                               std::nextafter(0.5f, 0.0f),
                               std::numeric_limits<float>::min(),
                               -std::numeric_limits<float>::min()};
  for (const std::uint32_t b : {0x00000001u, 0x00000002u, 0x00400000u, 0x007fffffu}) {
    useful.push_back(std::bit_cast<float>(b));
    useful.push_back(-std::bit_cast<float>(b));
  }
  for (const std::uint32_t b : kAsinHardCases) {
    if (b <= 0x3f000000u) {
      useful.push_back(std::bit_cast<float>(b));
      useful.push_back(-std::bit_cast<float>(b));
    }
  }
  std::mt19937 gen(144);
  std::uniform_int_distribution<std::uint32_t> magnitude(0, 0x3f000000u);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  for (int n = 0; n < 400000; ++n) {
    useful.push_back(n % 2 == 0 ? std::bit_cast<float>(magnitude(gen) | (n % 4u == 0) << 31)
                                : uniform(gen));
  }
  std::size_t u = 0;
  for (std::size_t k = 0; u < useful.size() || xs.size() % 16 != 0; ++k) {
    xs.push_back(k % 5 == 4 || u >= useful.size() ? junk[k % std::size(junk)] : useful[u++]);
  }
  return xs;
}

void expect_lanes_as_scalar(void (*lanes_fn)(const float*, float*, int)) {
  const std::vector<float> xs = lane_arguments();
  std::vector<float> r(xs.size());
  std::feclearexcept(FE_ALL_EXCEPT);
  lanes_fn(xs.data(), r.data(), static_cast<int>(xs.size()));
  EXPECT_FALSE(std::fetestexcept(kBadFlags));
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));  // the subnormal lanes flush, as in asin32
  int mismatches = 0;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    if (!(std::fabs(xs[k]) <= 0.5f)) continue;
    if (bits(r[k]) != bits(asin32(xs[k])) && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << "x = " << xs[k] << ": " << r[k] << ", asin32 "
                    << asin32(xs[k]);
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ElementaryLanes, AsinSmallGivesTheBitsOfAsin32) {
  expect_lanes_as_scalar(asin_lanes_portable);
#if defined(PREP_TEST_AVX2)
  if (!__builtin_cpu_supports("avx2")) {
    GTEST_SKIP() << "the processor has no AVX2: AVX2 form not checked";
  }
  expect_lanes_as_scalar(asin_lanes_avx2);
#else
  GTEST_SKIP() << "not an x86-64 build: AVX2 form not checked";
#endif
}

// Without flush-to-zero and denormals-are-zero: the same bits, from the
// scalar functions and from the vector form (which then reads a subnormal
// argument as itself, no longer as zero).
TEST(AsinAcos, SameResultsWithoutFlushToZero) {
  const std::vector<float> xs = lane_arguments();
  const auto results = [&xs] {
    std::vector<float> r(3 * xs.size());
    asin_lanes_portable(xs.data(), r.data(), static_cast<int>(xs.size()));
    for (std::size_t k = 0; k < xs.size(); ++k) {
      r[xs.size() + k] = asin32(xs[k]);
      r[2 * xs.size() + k] = acos32(xs[k]);
    }
    return r;
  };
  const std::vector<float> with = results();
  std::vector<float> without;
  {
    const test::WithoutFlushToZero plain;
    without = results();
  }
  int differ = 0;
  for (std::size_t k = 0; k < with.size(); ++k) {
    const float x = xs[k % xs.size()];
    if (k < xs.size() && !(std::fabs(x) <= 0.5f)) continue;  // lanes of no use
    differ += !same_float(with[k], without[k]);
  }
  EXPECT_EQ(differ, 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace prep
