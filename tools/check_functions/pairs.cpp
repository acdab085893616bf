#include "pairs.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace check {
namespace {

// splitmix64: a small generator with good mixing, enough for test arguments.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  std::uint32_t bits() { return static_cast<std::uint32_t>(next() >> 32); }
  // Uniform in [0, n).
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
  // Uniform in [lo, hi].
  int between(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  bool coin() { return (next() >> 63) != 0; }

 private:
  std::uint64_t s_;
};

float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}
std::uint32_t bits_of(float f) {
  return std::bit_cast<std::uint32_t>(f);
}
float negate_if(bool n, float v) {
  return n ? -v : v;
}

// A float of either sign whose binade is 2^e, e in [-149, 127], with a
// random significand (below 2^-126: a subnormal with its leading bit there).
float random_in_binade(Rng& r, int e) {
  std::uint32_t b;
  if (e >= -126) {
    b = (static_cast<std::uint32_t>(e + 127) << 23) | (r.bits() & 0x7fffffu);
  } else {
    const int lead = e + 149;  // 0 .. 22
    b = (1u << lead) | (r.bits() & ((1u << lead) - 1u));
  }
  return negate_if(r.coin(), from_bits(b));
}

int clamp_exponent(int e) {
  return e < -149 ? -149 : e > 127 ? 127 : e;
}

// The float b steps (in bits) away from the magnitude of f, kept finite and
// of f's sign.
float step(float f, int b) {
  const bool neg = std::signbit(f);
  std::int64_t m = static_cast<std::int64_t>(bits_of(f) & 0x7fffffffu) + b;
  if (m < 0) m = 0;
  if (m > 0x7f7fffff) m = 0x7f7fffff;
  return negate_if(neg, from_bits(static_cast<std::uint32_t>(m)));
}

// The midpoint between the float of magnitude bits b and the next one up,
// exactly (a double of 25 significant bits).
double midpoint_above(std::uint32_t b) {
  return (static_cast<double>(from_bits(b)) + static_cast<double>(from_bits(b + 1))) * 0.5;
}

constexpr std::uint32_t kQuarterPiBits = 0x3f490fdbu;       // the float nearest pi/4
constexpr std::uint32_t kHalfPiBits = 0x3fc90fdbu;          // the float nearest pi/2
constexpr std::uint32_t kThreeQuarterPiBits = 0x4016cbe4u;  // the float nearest 3 pi/4
constexpr std::uint32_t kBelowPiBits = 0x40490fdau;         // the largest float below pi
constexpr std::uint32_t kTwoBits = 0x40000000u;
constexpr double kFlushEdge = 0x1p-126 - 0x1p-151;

// An angle theta in (0, pi) that is a rounding edge of atan2: a midpoint
// between two floats anywhere, near pi/4, pi/2, 3 pi/4 or pi, or the flush
// edge.
double edge_angle(Rng& r) {
  const std::uint32_t kind = r.below(100);
  // Up to 2^16 floats away, mostly few; offset() of either sign (modulo
  // 2^32, added to bits).
  const auto reach = [&r] {
    const int j = r.between(0, 16);
    return r.below((1u << j) + 1u);
  };
  const auto offset = [&reach] {
    const std::uint32_t up = reach();
    const std::uint32_t down = reach();
    return up - down;
  };
  if (kind < 50) {
    const int e = r.between(-126, 1);
    std::uint32_t b = (static_cast<std::uint32_t>(e + 127) << 23) | (r.bits() & 0x7fffffu);
    if (b >= kBelowPiBits) b = kTwoBits + r.below(kBelowPiBits - kTwoBits);
    return midpoint_above(b);
  }
  if (kind < 62) return midpoint_above(kHalfPiBits + offset());
  if (kind < 74) return midpoint_above(kBelowPiBits - reach());
  if (kind < 80) return midpoint_above(kQuarterPiBits + offset());
  if (kind < 86) return midpoint_above(kThreeQuarterPiBits + offset());
  if (kind < 93) return kFlushEdge;
  const int e = r.between(-126, -100);
  return midpoint_above((static_cast<std::uint32_t>(e + 127) << 23) | (r.bits() & 0x7fffffu));
}

// A fraction p/q with p, q < 2^24 close to t in [1, 2): the last convergent
// of t's continued fraction within that bound, the one before it, or the
// largest semiconvergent after it (|t - p/q| about 2^-48 for the best). The
// expansion runs on the integers of t = m / 2^52, so it is exact.
void close_fraction(Rng& r, double t, std::uint32_t& p, std::uint32_t& q) {
  constexpr std::uint64_t kLimit = 1u << 24;
  std::uint64_t num = static_cast<std::uint64_t>(std::ldexp(t, 52));
  std::uint64_t den = std::uint64_t{1} << 52;
  std::uint64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1;  // the last two convergents
  std::uint64_t ph = 0, pk = 0, sh = 0, sk = 0;  // the convergent before the last; a semiconvergent
  for (;;) {
    const std::uint64_t a = num / den;
    if (a > (kLimit - 1 - h2) / h1) {
      const std::uint64_t s = (kLimit - 1 - h2) / h1;
      if (s >= 1) {
        sh = s * h1 + h2;
        sk = s * k1 + k2;
      }
      break;
    }
    ph = h1;
    pk = k1;
    const std::uint64_t h = a * h1 + h2;
    const std::uint64_t k = a * k1 + k2;
    h2 = h1;
    k2 = k1;
    h1 = h;
    k1 = k;
    const std::uint64_t rem = num - a * den;
    if (rem == 0) break;
    num = den;
    den = rem;
  }
  const std::uint32_t pick = r.below(4);
  if (pick == 3 && sh != 0) {
    p = static_cast<std::uint32_t>(sh);
    q = static_cast<std::uint32_t>(sk);
  } else if (pick == 2 && pk != 0) {
    p = static_cast<std::uint32_t>(ph);
    q = static_cast<std::uint32_t>(pk);
  } else {
    p = static_cast<std::uint32_t>(h1);
    q = static_cast<std::uint32_t>(k1);
  }
}

// y/x within about 2^-48 of tan(theta) for an edge angle theta: atan2 then
// lies within about 2^-24 units in the last place of a rounding edge. The
// ratio p/q 2^k is placed at a random scale with both operands normal.
void hard_angle_pair(Rng& r, float& y, float& x) {
  const double theta = edge_angle(r);
  const double t = std::tan(theta);
  const double a = std::fabs(t);
  const int k = std::ilogb(a);
  std::uint32_t p, q;
  close_fraction(r, std::ldexp(a, -k), p, q);
  const int lo = k < 0 ? -126 - k : -126;
  const int hi = k > 0 ? 103 - k : 103;
  const int e = r.between(lo, hi);
  y = negate_if(r.coin(), static_cast<float>(std::ldexp(static_cast<double>(p), k + e)));
  x = negate_if(t < 0, static_cast<float>(std::ldexp(static_cast<double>(q), e)));
}

// x a power of two, y the floats nearest tan(m) x for a midpoint m in
// (2^-20, pi/2).
void power_of_two_pair(Rng& r, float& y, float& x) {
  const int eb = r.between(-20, 0);
  std::uint32_t b = (static_cast<std::uint32_t>(eb + 127) << 23) | (r.bits() & 0x7fffffu);
  if (b >= kHalfPiBits) b = kHalfPiBits - 1 - r.below(1u << 20);
  const double t = std::tan(midpoint_above(b));
  const int e = r.between(-100, 100);
  x = negate_if(r.coin(), static_cast<float>(std::ldexp(1.0, e)));
  const bool negative = r.coin();
  y = negate_if(negative, step(static_cast<float>(std::ldexp(t, e)), r.between(-2, 2)));
}

// Tiny and huge ratios: results near the flush edge, below it, and near
// +-pi/2 and +-pi.
void extreme_ratio_pair(Rng& r, float& y, float& x) {
  const float xs = random_in_binade(r, r.between(-126, 127));
  const std::uint32_t kind = r.below(10);
  const double u = 1.0 + static_cast<double>(r.bits()) * 0x1p-32;
  double ratio;
  if (kind < 3) {
    double d = 0.0;
    if (r.coin()) {
      const bool below = r.coin();
      d = std::ldexp(below ? -1.0 : 1.0, -r.between(20, 52));
    }
    ratio = kFlushEdge * (1.0 + d);
  } else if (kind < 5) {
    ratio = std::ldexp(u, -r.between(100, 160));
  } else if (kind < 8) {
    ratio = std::ldexp(u, r.between(20, 200));
  } else {
    ratio = std::ldexp(u, -r.between(20, 100));
  }
  const double yd = std::fabs(static_cast<double>(xs) * ratio);
  x = xs;
  if (!(yd >= 0x1p-149 && yd <= static_cast<double>(std::numeric_limits<float>::max()))) {
    y = random_in_binade(r, r.between(-149, 127));
    return;
  }
  const bool negative = r.coin();
  y = negate_if(negative, step(static_cast<float>(yd), r.between(-2, 2)));
}

void make_pair(Rng& r, float& y, float& x) {
  const std::uint32_t kind = r.below(64);
  if (kind < 16) {  // any bit patterns, NaNs and infinities among them
    y = from_bits(r.bits());
    x = from_bits(r.bits());
  } else if (kind < 30) {  // magnitudes within 2^12 of a common scale
    const int c = r.between(-120, 120);
    y = random_in_binade(r, clamp_exponent(c + r.between(-12, 12)));
    x = random_in_binade(r, clamp_exponent(c + r.between(-12, 12)));
  } else if (kind < 38) {  // near an axis, sometimes on it or at infinity
    const int ex = r.between(-149, 127);
    const int d = r.between(13, 276);
    const int ey = clamp_exponent(r.coin() ? ex + d : ex - d);
    y = random_in_binade(r, ey);
    x = random_in_binade(r, ex);
    float& small = ey < ex ? y : x;
    float& large = ey < ex ? x : y;
    const std::uint32_t s = r.below(16);
    if (s < 2) small = negate_if(r.coin(), 0.0f);
    if (s == 2) large = negate_if(r.coin(), std::numeric_limits<float>::infinity());
  } else if (kind < 46) {  // y near +-x
    x = random_in_binade(r, r.between(-126, 127));
    const int j = r.between(0, 12);
    const int up = static_cast<int>(r.below((1u << j) + 1u));
    const int down = static_cast<int>(r.below((1u << j) + 1u));
    const bool negative = r.coin();
    y = negate_if(negative, std::fabs(step(x, up - down)));
  } else if (kind < 52) {  // subnormal operands
    y = random_in_binade(r, r.between(-149, -127));
    const std::uint32_t other = r.below(3);
    x = random_in_binade(r, other == 0   ? r.between(-149, -127)
                            : other == 1 ? r.between(-126, -100)
                                         : r.between(-149, 127));
    if (r.coin()) std::swap(x, y);
  } else if (kind < 56) {
    hard_angle_pair(r, y, x);
  } else if (kind < 60) {
    power_of_two_pair(r, y, x);
  } else {
    extreme_ratio_pair(r, y, x);
  }
}

constexpr std::uint32_t kSpecialBits[] = {
    0x00000000u, 0x80000000u,  // zeros
    0x7f800000u, 0xff800000u,  // infinities
    0x7fc00000u, 0x7f800001u,  // a quiet and a signaling NaN
    0x00000001u, 0x80000001u,  // the smallest subnormals
    0x007fffffu, 0x807fffffu,  // the largest subnormals
    0x00800000u, 0x80800000u,  // 2^-126
    0x3f800000u, 0xbf800000u,  // 1
    0x3f400000u, 0xc0400000u,  // 0.75, -3
    0x7f7fffffu, 0xff7fffffu,  // the largest floats
};
constexpr int kSpecials = sizeof kSpecialBits / sizeof kSpecialBits[0];

}  // namespace

void make_pairs(std::uint64_t b, int count, float* y, float* x) {
  Rng r(0x5eed0a7a2ull ^ (b * 0xd1b54a32d192ed03ull));
  for (int i = 0; i < count; ++i) make_pair(r, y[i], x[i]);
}

int special_pair_count() {
  return kSpecials * kSpecials;
}

void special_pair(int i, float& y, float& x) {
  y = from_bits(kSpecialBits[i / kSpecials]);
  x = from_bits(kSpecialBits[i % kSpecials]);
}

}  // namespace check
