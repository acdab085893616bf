// Exponential and natural logarithm of 32-bit reals, correctly rounded.
//
// Each function reduces its argument exactly, evaluates the function in
// double precision with a proven relative error bound (1.375 units of 2^-53
// for exp, 2.03 for log; the analyses are next to the code), and rounds that
// double to float when the rounding test of elementary_core.hpp shows that
// the exact value rounds to the same float. Otherwise (2 float arguments of
// exp and 30 of log) a double-double evaluation with a relative error below
// 2^-101, less than 2^-77 units in the last place of the float result,
// settles the rounding. That is enough: a comparison of every float argument
// with MPFR found no exact value closer to a midpoint between two floats
// than 2^-28.7 units in the last place for exp and 2^-34.0 for log; and only
// exp(0) = 1 and log(1) = 0 are exact, the values of both functions at
// other rational numbers being transcendental.
//
// The constants and tables were computed with MPFR at 256 bits by
// tools/elementary_tables/exp_log_tables.cpp, which also measures the errors
// of the polynomials quoted below. u = 2^-53 throughout.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "prep/util/elementary.hpp"
#include "prep/util/elementary_core.hpp"

namespace prep {
namespace {

using elementary::DD;
using elementary::dd_add;
using elementary::dd_mul;
using elementary::fast_two_sum;
using elementary::two_prod;

// ===========================================================================
// Exponential
//
// e^x = 2^m 2^(j/64) e^r, where k = 64 m + j (0 <= j < 64) is the integer
// nearest x 64/ln2 and r = x - k ln2/64. k comes from the rounded product
// x kExpInvStep, which errs by less than 2^-39 for |x| <= 89, so that
// |r| <= (1/2 + 2^-39) ln2/64 < 0.00541522 = rho.

constexpr double kExpInvStep = 0x1.71547652b82fep+6;  // 64/ln2, rounded

// ln2/64 = kExpStep1 + kExpStep2 + kExpStep3 within 2^-163. kExpStep1 is
// ln2/64 rounded to 39 bits, so that k kExpStep1 is exact for |k| < 2^14 and
// x - k kExpStep1 is exact for the float x (both are multiples of 2^-45 once
// k != 0, which needs |x| > 2^-8, and the difference is below 2^-7); the
// others are the rounded remainders.
constexpr double kExpStep1 = 0x1.62e42fefa4p-7;
constexpr double kExpStep2 = -0x1.8432a1b0e2634p-49;
constexpr double kExpStep3 = 0x1.f97b57a079a19p-109;

// Adding it to |t| < 2^51 rounds t to an integer.
constexpr double kRoundToInteger = 0x1.8p52;

// The arguments that are evaluated: below kExpLowest, e^x < 2^-126.24 rounds
// below 2^-126 and is flushed to zero; above kExpHighest, e^x > 2^128.4
// overflows.
constexpr float kExpLowest = -87.5f;
constexpr float kExpHighest = 89.0f;

// 2^(j/64) for j = 0..63: hi is the value rounded to double, lo the rounded
// remainder (error below 2^-106 of the value).
constexpr DD kExp2Table[64] = {
    {0x1p+0, 0x0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92dep+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80dp-59},
    {0x1.486a2b5c13cdp+0, 0x1.3c1a3b69062fp-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e5p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f09p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6bp-54},
    {0x1.f50765b6e454p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// 1/n! rounded to double (n = 3, 4, 5).
constexpr double kInvFact3 = 0x1.5555555555555p-3;
constexpr double kInvFact4 = 0x1.5555555555555p-5;
constexpr double kInvFact5 = 0x1.1111111111111p-7;

// 1/n! for n = 0..10 as double-doubles (hi rounded, lo the rounded remainder).
constexpr DD kInvFactorial[11] = {
    {0x1p+0, 0.0},
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
};

// The reduced argument of kExpLowest <= x <= kExpHighest.
struct ExpArgument {
  double k;       // the integer nearest x 64/ln2 (within 1/2 + 2^-39), |k| < 8220
  int j;          // k mod 64
  int m;          // (k - j)/64, in [-127, 128]
  double r_head;  // x - k kExpStep1, exact
};

ExpArgument reduce_exp(double x) {
  const double k = (x * kExpInvStep + kRoundToInteger) - kRoundToInteger;
  const int ki = static_cast<int>(k);
  return {k, ki & 63, ki >> 6, x - k * kExpStep1};
}

// 2^m for m in the normal double range.
double pow2(int m) {
  return std::bit_cast<double>(static_cast<std::int64_t>(m + 1023) << 52);
}

// e^x within a relative error of kExpFastError.
//
// r = r_head - k kExpStep2 differs from the exact reduced argument by at most
// u |r| (its rounding) + 2^-88 (the rounding of k kExpStep2 and the omitted
// kExpStep3), 2^-60.5 in all, a relative error of e^r.
//
// The polynomial 1 + s, s = r + r^2 (1/2 + c3 r + c4 r^2 + c5 r^3) with the
// Taylor coefficients rounded to double, approximates e^r on [-rho, rho]
// within a relative error of 2^-54.65 (measured; the Lagrange remainder
// bound rho^6/720 e^(2 rho) gives the same). Evaluated: the bracket
// (~0.5) within 2.1 u relative, w = r^2 (...) within 5.1 u of |w| <= 2^-16,
// s = r + w within u |s| + 2^-66.7 <= 2^-60.5. Then t.hi s and its sum with
// t.lo err by 2^-59.5 each, t.hi (error of s) by 2^-59.5: 2^-57.9 against
// T (1 + s) >= 0.9946, and the table's own error is 2^-106. The last sum
// rounds with u. The scaling by 2^m is exact.
//
// In all: u (1 + 2^-1.66 + 2^-4.9 + 2^-7.5) = 1.357 u < kExpFastError.
constexpr double kExpFastError = 0x1.6p-53;  // 1.375 u: 2 units of y
constexpr std::int64_t kExpFastUnits = elementary::units_for(kExpFastError);

double exp_fast(const ExpArgument& a) {
  const double r = a.r_head - a.k * kExpStep2;
  const double r2 = r * r;
  const double s = r + r2 * ((0.5 + r * kInvFact3) + r2 * (kInvFact4 + r * kInvFact5));
  const DD& t = kExp2Table[a.j];
  return pow2(a.m) * (t.hi + (t.lo + t.hi * s));
}

// e^x as a double-double within 2^-102.4 relative.
//
// r = r_head - k (kExpStep2 + kExpStep3) as a double-double: the product with
// kExpStep2 exact, the one with kExpStep3 within 2^-148, the two sums within
// 3 u^2 |r|, and ln2/64 within 2^-163: 2^-112 in all, absolute in r and so
// relative in e^r. The Taylor polynomial of degree 10 leaves out less than
// rho^11/11! e^(2 rho) = 2^-108.05 (relative). Horner's rule in double-double:
// each step's error is scaled down by |r| <= 2^-7.5 in the steps that follow,
// so the last sum (3 u^2) dominates, 3.1 u^2 in all; the product by 2^(j/64)
// adds 7 u^2 and the table's error u^2. Total below 12 u^2 = 2^-102.4.
DD exp_accurate(const ExpArgument& a) {
  const DD p = two_prod(a.k, kExpStep2);
  DD r = elementary::dd_sub({a.r_head, 0.0}, p);
  r = dd_add(r, -(a.k * kExpStep3));
  DD s = kInvFactorial[10];
  for (int n = 9; n >= 0; --n) s = dd_add(dd_mul(s, r), kInvFactorial[n]);
  const DD v = dd_mul(kExp2Table[a.j], s);
  const double scale = pow2(a.m);  // exact: v.lo * scale stays above 2^-240
  return {v.hi * scale, v.lo * scale};
}

// ===========================================================================
// Natural logarithm
//
// x = 2^e m with m in [kLogOffset, 2 kLogOffset) = [0.701171875, 1.40234375)
// (as bits: those of x less e << 23). The bits 16..22 of those of m less
// kLogOffset select one of 128 intervals of m, 2^16 floats each (2^-8 wide
// below 1, 2^-7 above), and a 24-bit c near the reciprocal of its middle;
// then log x = e ln2 - log c + log1p(r) with r = m c - 1 exact (a product of
// two 24-bit numbers less 1, a multiple of 2^-48 below 2^-8). The interval
// holding 1, [1 - 2^-9, 1 + 2^-8), has c = 1, so that log x = log1p(x - 1)
// there without cancellation; elsewhere |r| <= 0.501 |log c|. Everywhere
// |r| <= rho = 2^-8 - 2^-23.
constexpr std::uint32_t kLogOffset = 0x3f338000u;

// ln2 = kLn2Head + kLn2Mid + kLn2Tail within 2^-157: kLn2Head is ln2 rounded
// to 45 bits, so that e kLn2Head is exact for |e| < 2^8; the others are the
// rounded remainders.
constexpr double kLn2Head = 0x1.62e42fefa3ap-1;
constexpr double kLn2Mid = -0x1.0ca86c3898dp-49;
constexpr double kLn2Tail = 0x1.f97b57a079a19p-103;

struct LogEntry {
  double c;        // 1/(the middle of the interval), rounded to 24 bits
  DD minus_log_c;  // -log c: hi rounded to double, lo the rounded remainder
};

constexpr LogEntry kLogTable[128] = {
    {0x1.6c16c2p+0, {-0x1.68ac8589c6a0fp-2, 0x1.6cd89da30aa26p-57}},   // 0
    {0x1.6a13cep+0, {-0x1.6300334baac3cp-2, 0x1.c7e70325c5726p-57}},   // 1
    {0x1.681682p+0, {-0x1.5d5bdfa595f2ap-2, 0x1.6a087123dc617p-59}},   // 2
    {0x1.661ec6p+0, {-0x1.57bf73648d1f4p-2, -0x1.25ee3bd37932cp-58}},  // 3
    {0x1.642c86p+0, {-0x1.522ae1b38a3d5p-2, 0x1.47bf4b01a8a1cp-56}},   // 4
    {0x1.623fa8p+0, {-0x1.4c9e0b8172c37p-2, 0x1.648d7fb3a7409p-56}},   // 5
    {0x1.605816p+0, {-0x1.4718dc171c41bp-2, -0x1.0fb4c14b01999p-60}},  // 6
    {0x1.5e75bcp+0, {-0x1.419b438d5e8c4p-2, 0x1.41226ae02c643p-56}},   // 7
    {0x1.5c9882p+0, {-0x1.3c2525533317bp-2, 0x1.4ad28b1bfe46dp-56}},   // 8
    {0x1.5ac056p+0, {-0x1.36b67563e110fp-2, 0x1.4e93cecebb6fdp-56}},   // 9
    {0x1.58ed24p+0, {-0x1.314f20fd35cd3p-2, -0x1.452d1e21f20cfp-57}},  // 10
    {0x1.571ed4p+0, {-0x1.2bef087dc9353p-2, 0x1.4adad78e9b5dep-56}},   // 11
    {0x1.555556p+0, {-0x1.269623134db8ap-2, -0x1.e0efb88485a95p-56}},  // 12
    {0x1.539094p+0, {-0x1.21445520eb8cfp-2, 0x1.cc28bd90e2d1cp-56}},   // 13
    {0x1.51d07ep+0, {-0x1.1bf99425a6b8cp-2, -0x1.6ea8982c1b6a6p-56}},  // 14
    {0x1.501502p+0, {-0x1.16b5ced2cfb6bp-2, 0x1.ab042137ccc6dp-56}},   // 15
    {0x1.4e5e0ap+0, {-0x1.1178e6c27e478p-2, -0x1.6338a64271d5p-58}},   // 16
    {0x1.4cab88p+0, {-0x1.0c42d516162dfp-2, -0x1.258b1afe1ef18p-56}},  // 17
    {0x1.4afd6ap+0, {-0x1.071385f4d5862p-2, -0x1.c5b16ed4d3be3p-56}},  // 18
    {0x1.49539ep+0, {-0x1.01eae4aa6c69p-2, 0x1.141487e43eecap-58}},    // 19
    {0x1.47ae14p+0, {-0x1.f991c3cb3b37p-3, -0x1.f664fd6f98079p-57}},   // 20
    {0x1.460cbcp+0, {-0x1.ef5adb2dcffdcp-3, -0x1.aea97b9674356p-59}},  // 21
    {0x1.446f86p+0, {-0x1.e530edde7100ep-3, 0x1.c762822b0494fp-57}},   // 22
    {0x1.42d662p+0, {-0x1.db13d8bd4893bp-3, 0x1.1dee339ef3e0fp-58}},   // 23
    {0x1.414142p+0, {-0x1.d10383e655e65p-3, 0x1.bf3a9408c740ep-58}},   // 24
    {0x1.3fb014p+0, {-0x1.c6ffbc8f00f71p-3, 0x1.9e58b2c54f9fap-57}},   // 25
    {0x1.3e22ccp+0, {-0x1.bd0874c3bd8abp-3, -0x1.fba6ac93f4d84p-57}},  // 26
    {0x1.3c995ap+0, {-0x1.b31d83a5bce39p-3, -0x1.78ac52cb7ac03p-57}},  // 27
    {0x1.3b13b2p+0, {-0x1.a93ed8c8ad9cap-3, -0x1.bcafd38941b76p-57}},  // 28
    {0x1.3991c2p+0, {-0x1.9f6c3b808964cp-3, 0x1.3697c29e2bc83p-57}},   // 29
    {0x1.381382p+0, {-0x1.95a5b2ef70165p-3, 0x1.0bd355c29ddcap-58}},   // 30
    {0x1.3698ep+0, {-0x1.8beb03b38fe73p-3, -0x1.55aadebeecd25p-58}},   // 31
    {0x1.3521dp+0, {-0x1.823c18551a3bep-3, 0x1.1232cbc613cdfp-57}},    // 32
    {0x1.33ae46p+0, {-0x1.7898da4444c6fp-3, -0x1.f3c7b9cb22e4fp-57}},  // 33
    {0x1.323e34p+0, {-0x1.6f01247756aaap-3, 0x1.cde5b5b88c1bap-57}},   // 34
    {0x1.30d19p+0, {-0x1.6574eb68c133ap-3, 0x1.3a69e1f36ee28p-57}},    // 35
    {0x1.2f684cp+0, {-0x1.5bf407b543db1p-3, 0x1.1f5b3f6b8a29ap-61}},   // 36
    {0x1.2e025cp+0, {-0x1.527e5e2a1b58dp-3, 0x1.38d4b41320354p-60}},   // 37
    {0x1.2c9fb4p+0, {-0x1.4913d2733b54p-3, 0x1.8d56835064acfp-58}},    // 38
    {0x1.2b404ap+0, {-0x1.3fb454c9928adp-3, 0x1.9c7ea39427cep-57}},    // 39
    {0x1.29e412p+0, {-0x1.365fc6c159004p-3, -0x1.fa81ce5c7dc22p-59}},  // 40
    {0x1.288b02p+0, {-0x1.2d16169868118p-3, -0x1.b9990f14c08acp-60}},  // 41
    {0x1.27350cp+0, {-0x1.23d715e49c1f7p-3, -0x1.471fd5840ded1p-59}},  // 42
    {0x1.25e228p+0, {-0x1.1aa2bea23f6fcp-3, -0x1.4e449f1d34012p-57}},  // 43
    {0x1.24924ap+0, {-0x1.1178ee227e458p-3, 0x1.0e6315f01cba1p-58}},   // 44
    {0x1.234568p+0, {-0x1.08598e99e39fcp-3, 0x1.d6ffe1ed6a14bp-61}},   // 45
    {0x1.21fb78p+0, {-0x1.fe89129dbd565p-4, -0x1.4d82f752c5c5dp-60}},  // 46
    {0x1.20b47p+0, {-0x1.ec738d30a10e3p-4, -0x1.2e9fc48994b23p-58}},   // 47
    {0x1.1f7048p+0, {-0x1.da727838446ap-4, -0x1.401fa7c1ddac2p-58}},   // 48
    {0x1.1e2ef4p+0, {-0x1.c885845bc4b1ap-4, -0x1.838cbbbf5119cp-58}},  // 49
    {0x1.1cf06ap+0, {-0x1.b6ac7c9ad5ad1p-4, 0x1.4059213275b49p-59}},   // 50
    {0x1.1bb4a4p+0, {-0x1.a4e763cb1bc38p-4, 0x1.7b5ca204397afp-58}},   // 51
    {0x1.1a7b96p+0, {-0x1.9335e4d594988p-4, -0x1.70eaf4f4bbbe8p-59}},  // 52
    {0x1.194538p+0, {-0x1.8197e2740e3fp-4, 0x1.1834803aef5ap-62}},     // 53
    {0x1.181182p+0, {-0x1.700d3deeac089p-4, -0x1.636beb2ea0f07p-59}},  // 54
    {0x1.16e068p+0, {-0x1.5e959c59791a7p-4, -0x1.738712986ee6fp-58}},  // 55
    {0x1.15b1e6p+0, {-0x1.4d31165207eacp-4, -0x1.ed3e85945daedp-59}},  // 56
    {0x1.1485fp+0, {-0x1.3bdf4d7d1ee1p-4, 0x1.42b50077a821fp-58}},     // 57
    {0x1.135c82p+0, {-0x1.2aa0580471746p-4, -0x1.d473f9eb51486p-63}},  // 58
    {0x1.12358ep+0, {-0x1.1973b6346554fp-4, -0x1.7aa7935cffc9ep-59}},  // 59
    {0x1.111112p+0, {-0x1.08599959e39a5p-4, 0x1.dd6f24e581de9p-58}},   // 60
    {0x1.0fef02p+0, {-0x1.eea338406b7b4p-5, -0x1.636418ebdc19dp-60}},  // 61
    {0x1.0ecf56p+0, {-0x1.ccb7265ddb24dp-5, 0x1.2484ecf07bd2fp-62}},   // 62
    {0x1.0db20ap+0, {-0x1.aaef1ccfb10bap-5, -0x1.635255ad357afp-61}},  // 63
    {0x1.0c9714p+0, {-0x1.894a8349fb262p-5, -0x1.a8ba3266070cdp-60}},  // 64
    {0x1.0b7e6ep+0, {-0x1.67c937ed4bad1p-5, -0x1.d04b81ea77462p-61}},  // 65
    {0x1.0a681p+0, {-0x1.466ad942de386p-5, 0x1.cdd79e9f4c30ap-59}},    // 66
    {0x1.0953f4p+0, {-0x1.252f4078d1811p-5, -0x1.5c05d0df52f35p-62}},  // 67
    {0x1.08421p+0, {-0x1.0415c89e74404p-5, -0x1.c05c9c81fdecdp-59}},   // 68
    {0x1.07326p+0, {-0x1.c63d06c14aa2ap-6, 0x1.ce0457bdc1cap-60}},     // 69
    {0x1.0624dep+0, {-0x1.8492858c8c979p-6, -0x1.ae6fe2825ebcbp-60}},  // 70
    {0x1.05198p+0, {-0x1.432ab25980c41p-6, 0x1.8cda48e559ae8p-60}},    // 71
    {0x1.041042p+0, {-0x1.0205a38935667p-6, 0x1.b0647ce7d4d29p-61}},   // 72
    {0x1.03091cp+0, {-0x1.8244e0388a0dcp-7, 0x1.f6904cc57aa6bp-63}},   // 73
    {0x1.020408p+0, {-0x1.01014f588de6dp-7, -0x1.46662bec2797ap-62}},  // 74
    {0x1.010102p+0, {-0x1.0081539588355p-8, -0x1.797b0f23fe90ap-62}},  // 75
    {0x1p+0, {0x0p+0, 0x0p+0}},  // 76: m in [1 - 2^-9, 1 + 2^-8)
    {0x1.fc07fp-1, {0x1.fe02b6b106791p-8, -0x1.e44b538c673f4p-67}},   // 77
    {0x1.f81f82p-1, {0x1.fc0a890fc03e4p-7, 0x1.f3db4e851a025p-64}},   // 78
    {0x1.f4465ap-1, {0x1.7b91acfd5b11cp-6, 0x1.893fa9f13608bp-61}},   // 79
    {0x1.f07c2p-1, {0x1.f82990e78338p-6, 0x1.33e345a474878p-60}},     // 80
    {0x1.ecc07cp-1, {0x1.39e86e1febd8dp-5, 0x1.c80a727d55e91p-60}},   // 81
    {0x1.e9131ap-1, {0x1.77459be32dd23p-5, 0x1.58d3f33863dffp-59}},   // 82
    {0x1.e573acp-1, {0x1.b42de091971d5p-5, 0x1.4a3464fc1289ep-59}},   // 83
    {0x1.e1e1e2p-1, {0x1.f0a30a01162a7p-5, 0x1.85f3259b11022p-59}},   // 84
    {0x1.de5d6ep-1, {0x1.1653710a37ae3p-4, 0x1.5312e2535944p-59}},    // 85
    {0x1.dae608p-1, {0x1.341d7461bd1ddp-4, 0x1.29980db65a305p-60}},   // 86
    {0x1.d77b66p-1, {0x1.51b06dd061852p-4, 0x1.593c4cf73c323p-59}},   // 87
    {0x1.d41d42p-1, {0x1.6f0d272e56b4dp-4, -0x1.106d99604b992p-58}},  // 88
    {0x1.d0cb58p-1, {0x1.8c3465e319b45p-4, 0x1.5acc0f5bb481ap-60}},   // 89
    {0x1.cd8568p-1, {0x1.a926d8a4ad57p-4, -0x1.af42b3ab91a14p-60}},   // 90
    {0x1.ca4b3p-1, {0x1.c5e54bf5bc748p-4, -0x1.a8a79e01fa78fp-58}},   // 91
    {0x1.c71c72p-1, {0x1.e27074e2af2e8p-4, -0x1.615782ac8ac09p-60}},  // 92
    {0x1.c3f8fp-1, {0x1.fec9141dbeabbp-4, 0x1.51728cfa743d2p-59}},    // 93
    {0x1.c0e07p-1, {0x1.0d77e8cd08e5ap-3, 0x1.9a5dc63e58601p-57}},    // 94
    {0x1.bdd2b8p-1, {0x1.1b72b012f67a8p-3, -0x1.1be7e76dbee7fp-57}},  // 95
    {0x1.bacf92p-1, {0x1.29552c41ff52ep-3, -0x1.1fd1335a9aebep-58}},  // 96
    {0x1.b7d6c4p-1, {0x1.371fc161e8f75p-3, -0x1.80c9a4ff5c905p-57}},  // 97
    {0x1.b4e81cp-1, {0x1.44d2b38cb7d29p-3, -0x1.0585316b9acbp-60}},   // 98
    {0x1.b20364p-1, {0x1.526e5e5a1b438p-3, -0x1.646ff8a44628fp-57}},  // 99
    {0x1.af286cp-1, {0x1.5ff3060a793d5p-3, -0x1.bc60f05a71a18p-58}},  // 100
    {0x1.ac5702p-1, {0x1.6d60fce19d21fp-3, -0x1.ab89f5149b2dap-63}},  // 101
    {0x1.a98ef6p-1, {0x1.7ab890410d909p-3, 0x1.fe36b2d74b0b3p-59}},   // 102
    {0x1.a6d01ap-1, {0x1.87fa08620c915p-3, -0x1.76ffb21ab1b22p-58}},  // 103
    {0x1.a41a42p-1, {0x1.9525a80f456b8p-3, -0x1.e6fb3ff47272bp-57}},  // 104
    {0x1.a16d4p-1, {0x1.a23bbffe2b567p-3, 0x1.9371105cfef01p-59}},    // 105
    {0x1.9ec8eap-1, {0x1.af3c91880bffep-3, 0x1.e672e728be6fdp-58}},   // 106
    {0x1.9c2d14p-1, {0x1.bc286be2d8cecp-3, -0x1.c818a4e19ccc6p-57}},  // 107
    {0x1.99999ap-1, {0x1.c8ff7a79a9a26p-3, -0x1.4f68a22edeab4p-57}},  // 108
    {0x1.970e5p-1, {0x1.d5c21434fbb98p-3, -0x1.91bbcf9d70802p-57}},   // 109
    {0x1.948b1p-1, {0x1.e27075e2af2e7p-3, -0x1.61578157356b5p-59}},   // 110
    {0x1.920fb4p-1, {0x1.ef0adfddc594p-3, 0x1.618e0df41b39bp-59}},    // 111
    {0x1.8f9c18p-1, {0x1.fb918bd5e3e44p-3, -0x1.caaabca476ee8p-57}},  // 112
    {0x1.8d3018p-1, {0x1.04025b6b4d04ap-2, -0x1.d1d80fc74adbfp-58}},  // 113
    {0x1.8acb9p-1, {0x1.0a3250a7390fp-2, -0x1.0460195491c17p-57}},    // 114
    {0x1.886e6p-1, {0x1.1058bd1ae4ae2p-2, -0x1.9d819228227f2p-56}},   // 115
    {0x1.861862p-1, {0x1.1675c97aba611p-2, 0x1.1ce6397632e3p-57}},    // 116
    {0x1.83c978p-1, {0x1.1c898b36999fdp-2, -0x1.f0e5c70fa9c6dp-56}},  // 117
    {0x1.818182p-1, {0x1.22941e6cf7969p-2, 0x1.442847cb75d73p-58}},   // 118
    {0x1.7f406p-1, {0x1.2895a0bde86a4p-2, -0x1.0a5b682d74d38p-57}},   // 119
    {0x1.7d05f4p-1, {0x1.2e8e2bee11d31p-2, -0x1.0f4cdb90968a4p-56}},  // 120
    {0x1.7ad22p-1, {0x1.347ddb2987d59p-2, 0x1.5915a1bfb7318p-56}},    // 121
    {0x1.78a4c8p-1, {0x1.3a64c596945eap-2, -0x1.8d0ca31369da2p-58}},  // 122
    {0x1.767dcep-1, {0x1.404309206a7e5p-2, -0x1.d39f6b12df22ep-57}},  // 123
    {0x1.745d18p-1, {0x1.4618ba21c5ecap-2, 0x1.f42de234224b2p-56}},   // 124
    {0x1.724288p-1, {0x1.4be5f937778a1p-2, -0x1.cb366b633ad24p-58}},  // 125
    {0x1.702e06p-1, {0x1.51aad7c2df82ep-2, -0x1.0db0aebabfed6p-60}},  // 126
    {0x1.6e1f76p-1, {0x1.5767736c55a74p-2, 0x1.51ab95537992p-58}},    // 127
};

// (-1)^(n+1)/n rounded to double (n = 3, 5, 6, 7; 1/2 and 1/4 are exact).
constexpr double kLogCoef3 = 0x1.5555555555555p-2;
constexpr double kLogCoef5 = 0x1.999999999999ap-3;
constexpr double kLogCoef6 = -0x1.5555555555555p-3;
constexpr double kLogCoef7 = 0x1.2492492492492p-3;

// (-1)^(n+1)/n for n = 1..13 as double-doubles (index n - 1).
constexpr DD kLogSeries[13] = {
    {0x1p+0, 0.0},
    {-0x1p-1, 0.0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {-0x1p-2, 0.0},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {-0x1p-3, 0.0},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {-0x1.999999999999ap-4, 0x1.999999999999ap-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {-0x1.5555555555555p-4, -0x1.5555555555555p-58},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
};

// The reduced argument of a positive finite x: e, the table entry and r.
struct LogArgument {
  double e;  // |e| <= 149
  const LogEntry* t;
  double r;
};

// For the bits b of a positive normal float and the extra exponent of a
// subnormal one brought to the normal range.
LogArgument reduce_log(std::uint32_t b, int extra) {
  const auto ix = static_cast<std::int32_t>(b - kLogOffset);
  const std::int32_t e = ix >> 23;  // floor(ix / 2^23)
  const LogEntry& t = kLogTable[(ix >> 16) & 127];
  const float m = std::bit_cast<float>(b - (static_cast<std::uint32_t>(e) << 23));
  return {static_cast<double>(e + extra), &t, static_cast<double>(m) * t.c - 1.0};
}

// log x within a relative error of kLogFastError.
//
// log1p(r) ~ r + r^2 q(r), q(r) = -1/2 + c3 r - r^2/4 + c5 r^3 - c6 r^4 + c7 r^5
// with the Taylor coefficients rounded to double: within 2^-67.0 absolute
// and 2^-59.0 relative on [-rho, rho] (measured; the Lagrange remainder bound
// rho^8/(8 (1 - rho)^8) gives 2^-66.96). Evaluated, q is within 2 u of
// |q| <= 0.502 and w = r^2 q within 4.1 u of |w| <= 2^-17: 2^-68. The head
// E = e kLn2Head + (-log c).hi is exact when e = 0 and within u |E| else;
// |E| >= |r| (or E = 0), so fast_two_sum gives E + r exactly as s.hi + s.lo.
// The low part e kLn2Mid + (-log c).lo errs by 2^-93 (with the omitted
// kLn2Tail), and the sums with s.lo and w by u (|w| + 2^-92).
//
//  - x in [1 - 2^-9, 1 + 2^-8): y = r + w, with |log x| >= |r| (1 - |r|/2):
//    u + 2^-59.0 + 4.1 u 2^-9 = 1.024 u.
//  - e = 0 elsewhere: |log x| >= 2^-9: u + (2^-67.0 + 2^-68 + u 2^-17) / 2^-9
//    = 1.051 u.
//  - e != 0: |log x| >= 0.338 and |E| <= 1.0116 |log x|: 2.012 u + 2^-65.
constexpr double kLogFastError = 0x1.04p-52;  // 2.03 u: 3 units of y
constexpr std::int64_t kLogFastUnits = elementary::units_for(kLogFastError);

double log_fast(const LogArgument& a) {
  const double r = a.r;
  const double r2 = r * r;
  const double q =
      (-0.5 + r * kLogCoef3) + r2 * ((-0.25 + r * kLogCoef5) + r2 * (kLogCoef6 + r * kLogCoef7));
  const DD s = fast_two_sum(a.e * kLn2Head + a.t->minus_log_c.hi, r);
  const double low = a.e * kLn2Mid + a.t->minus_log_c.lo;
  return s.hi + ((s.lo + low) + r2 * q);
}

// log x as a double-double within 2^-101.7 relative.
//
// log1p(r) by its Taylor polynomial of degree 13 (the rest is below
// |r| rho^13/(14 (1 - rho)^14) = 2^-107.7 |r|) in double-double by Horner's
// rule: within 6 u^2 of |log1p(r)| (each step's error is scaled down by
// |r| <= 2^-8 in the steps that follow). e ln2 = e kLn2Head (exact) +
// e kLn2Mid (exact as a product pair) + e kLn2Tail (within 2^-150), summed
// within 2 u^2 of |e ln2|. The two double-double sums add 3 u^2 of their
// results each; |e ln2 - log c| <= 2.01 |log x| and |log1p(r)| <= 1.01 |log x|
// (e = 0, off the interval of 1) or <= 1.0116 |log x| and 2^-6.7 |log x|
// (e != 0): below 20 u^2 = 2^-101.7 in all.
DD log_accurate(const LogArgument& a) {
  const double r = a.r;
  DD p = kLogSeries[12];
  for (int n = 11; n >= 0; --n) p = dd_add(dd_mul(p, r), kLogSeries[n]);
  p = dd_mul(p, r);
  const DD mid = two_prod(a.e, kLn2Mid);
  DD eln2 = fast_two_sum(a.e * kLn2Head, mid.hi);
  eln2.lo += mid.lo + a.e * kLn2Tail;
  eln2 = fast_two_sum(eln2.hi, eln2.lo);
  return dd_add(dd_add(eln2, a.t->minus_log_c), p);
}

}  // namespace

float exp32(float x) {
  // NaN first: the ordered comparisons below would raise invalid on it.
  if (std::isnan(x)) return x + x;  // quieted
  if (!(x >= kExpLowest && x <= kExpHighest)) {
    if (x == std::numeric_limits<float>::infinity()) return x;
    if (x == -std::numeric_limits<float>::infinity()) return 0.0f;
    if (x > 0.0f) {
      volatile float huge = 0x1p100f;
      return huge * huge;  // +infinity, raising overflow and inexact
    }
    return elementary::flushed_zero(1.0);
  }
  // exp(+-0) = 1 exactly, raising no flag. Under denormals-are-zero a
  // subnormal x compares equal to 0 as well; its result is 1 either way.
  if (x == 0.0f) return 1.0f;
  const ExpArgument a = reduce_exp(elementary::widen(x));
  float y;
  if (elementary::round_if_sure(exp_fast(a), kExpFastUnits, y)) return y;
  return elementary::round_to_float(exp_accurate(a));
}

float log32(float x) {
  std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  int extra = 0;
  if (b - 0x00800000u >= 0x7f000000u) {  // not a positive normal finite float
    if (std::isnan(x)) return x + x;     // quieted
    if ((b & 0x7fffffffu) == 0) {
      volatile float zero = 0.0f;
      return -1.0f / zero;  // -infinity, raising divide-by-zero
    }
    if ((b >> 31) != 0) return elementary::invalid_nan();
    if (b == 0x7f800000u) return x;  // +infinity
    // A positive subnormal: shift its leading bit to bit 23 (the bits of a
    // normal float of exponent -126) and keep the shift in the exponent.
    const int shift = std::countl_zero(b) - 8;
    b <<= shift;
    extra = -shift;
  }
  const LogArgument a = reduce_log(b, extra);
  float y;
  if (elementary::round_if_sure(log_fast(a), kLogFastUnits, y)) return y;
  return elementary::round_to_float(log_accurate(a));
}

}  // namespace prep
