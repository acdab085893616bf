// Generator of the constants and tables of exp32 and log32
// (atmos/src/prep/util/elementary_exp_log.cpp), and check of the facts their
// error analyses use: the range of the reduced arguments and the errors of
// the polynomials, measured with MPFR at 256 bits.
//
// Usage: exp_log_tables > tables.txt. Every value is printed as a C++ hex
// literal, rounded to nearest from the 256-bit value.
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr mpfr_prec_t kPrecision = 256;

// A 256-bit MPFR number.
class Big {
 public:
  Big() {
    mpfr_init2(v_, kPrecision);
    mpfr_set_ui(v_, 0, MPFR_RNDN);
  }
  explicit Big(double d) {
    mpfr_init2(v_, kPrecision);
    mpfr_set_d(v_, d, MPFR_RNDN);
  }
  ~Big() { mpfr_clear(v_); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }

  // The value rounded to `bits` significant bits.
  double rounded_to(mpfr_prec_t bits) const {
    mpfr_t t;
    mpfr_init2(t, bits);
    mpfr_set(t, v_, MPFR_RNDN);
    const double d = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return d;
  }

  // log2 |value|.
  double log2_magnitude() const {
    Big t;
    mpfr_abs(t.get(), v_, MPFR_RNDN);
    mpfr_log2(t.get(), t.get(), MPFR_RNDN);
    return t.to_double();
  }

 private:
  mpfr_t v_;
};

// The value as a double-double: hi rounded to double, lo the rounded rest.
struct Pair {
  double hi, lo;
};
Pair pair_of(const Big& a) {
  const double hi = a.to_double();
  Big rest;
  mpfr_sub_d(rest.get(), a.get(), hi, MPFR_RNDN);
  return {hi, rest.to_double()};
}

// a = p1 + p2 + p3 + rest, p1 rounded to `head_bits`, the others to double.
void print_split(const char* name, const Big& a, mpfr_prec_t head_bits) {
  const double p1 = a.rounded_to(head_bits);
  Big rest;
  mpfr_sub_d(rest.get(), a.get(), p1, MPFR_RNDN);
  const double p2 = rest.to_double();
  mpfr_sub_d(rest.get(), rest.get(), p2, MPFR_RNDN);
  const double p3 = rest.to_double();
  mpfr_sub_d(rest.get(), rest.get(), p3, MPFR_RNDN);
  std::printf("%s = %a + %a + %a, rest 2^%.2f (head of %d bits)\n", name, p1, p2, p3,
              rest.log2_magnitude(), static_cast<int>(head_bits));
}

// The largest |p(r) - f(r)| and |p(r) - f(r)| / |f(r)| over 2^17 + 1 evenly
// spaced r in [-rho, rho] (r != 0), p given by its double coefficients
// c[0..n] (power series in r).
struct PolyError {
  double absolute = 0, relative = 0;
};
template <class Exact>
PolyError poly_error(const double* c, int n, double rho, Exact exact) {
  PolyError worst;
  constexpr int kSteps = 1 << 16;
  for (int g = -kSteps; g <= kSteps; ++g) {
    if (g == 0) continue;
    Big r(rho * g / kSteps);
    Big p(c[n]);
    for (int k = n - 1; k >= 0; --k) {
      mpfr_mul(p.get(), p.get(), r.get(), MPFR_RNDN);
      mpfr_add_d(p.get(), p.get(), c[k], MPFR_RNDN);
    }
    Big f;
    exact(f.get(), r.get());
    mpfr_sub(p.get(), p.get(), f.get(), MPFR_RNDN);
    worst.absolute = std::fmax(worst.absolute, std::fabs(p.to_double()));
    mpfr_div(p.get(), p.get(), f.get(), MPFR_RNDN);
    worst.relative = std::fmax(worst.relative, std::fabs(p.to_double()));
  }
  return worst;
}

void exp_tables(const Big& ln2) {
  std::printf("// ===== exp\n");
  Big step;  // ln2/64
  mpfr_div_ui(step.get(), ln2.get(), 64, MPFR_RNDN);
  Big inverse;
  mpfr_ui_div(inverse.get(), 64, ln2.get(), MPFR_RNDN);
  std::printf("64/ln2 = %a\n", inverse.to_double());
  print_split("ln2/64", step, 39);

  std::printf("2^(j/64), j = 0..63:\n");
  for (int j = 0; j < 64; ++j) {
    Big v;
    mpfr_set_si(v.get(), j, MPFR_RNDN);
    mpfr_div_ui(v.get(), v.get(), 64, MPFR_RNDN);
    mpfr_ui_pow(v.get(), 2, v.get(), MPFR_RNDN);
    const Pair p = pair_of(v);
    std::printf("    {%a, %a},\n", p.hi, p.lo);
  }
  std::printf("1/n!, n = 0..10:\n");
  for (unsigned n = 0; n <= 10; ++n) {
    Big v;
    mpfr_fac_ui(v.get(), n, MPFR_RNDN);
    mpfr_ui_div(v.get(), 1, v.get(), MPFR_RNDN);
    const Pair p = pair_of(v);
    std::printf("    {%a, %a},\n", p.hi, p.lo);
  }

  // |r| <= (1/2 + 2^-39) ln2/64: x 64/ln2 rounded errs by less than 2^-39
  // for |x| <= 89.
  Big rho_big(0.5 + 0x1p-39);
  mpfr_mul(rho_big.get(), rho_big.get(), step.get(), MPFR_RNDN);
  const double rho = mpfr_get_d(rho_big.get(), MPFR_RNDU);
  std::printf("rho = %a = %.9g\n", rho, rho);
  const double c[6] = {1.0, 1.0, 0.5, 1.0 / 6, 1.0 / 24, 1.0 / 120};
  const PolyError e =
      poly_error(c, 5, rho, [](mpfr_ptr f, mpfr_srcptr r) { mpfr_exp(f, r, MPFR_RNDN); });
  std::printf("degree 5 (double coefficients): relative error 2^%.3f (Lagrange: 2^%.3f)\n",
              std::log2(e.relative), std::log2(std::pow(rho, 6) / 720 * std::exp(2 * rho)));
  std::printf("degree 10 Taylor remainder: 2^%.3f relative\n",
              std::log2(std::pow(rho, 11) / 39916800.0 * std::exp(2 * rho)));
}

void log_tables(const Big& ln2) {
  std::printf("\n// ===== log\n");
  print_split("ln2", ln2, 45);

  // m in [offset, 2 offset) as float bits; 128 intervals of 2^16 floats.
  constexpr std::uint32_t kOffset = 0x3f338000u;
  double rho = 0, worst_ratio = 0;
  std::printf("{c, {-log c hi, lo}}, i = 0..127:\n");
  for (std::uint32_t i = 0; i < 128; ++i) {
    const float first = std::bit_cast<float>(kOffset + (i << 16));
    const float last = std::bit_cast<float>(kOffset + (i << 16) + 0xffffu);
    const float end = std::bit_cast<float>(kOffset + ((i + 1) << 16));
    const bool central = first <= 1.0f && 1.0f < end;
    double c = 1.0;
    Pair minus_log_c{0.0, 0.0};
    if (!central) {
      Big v(static_cast<double>(first) + static_cast<double>(end));  // exact
      mpfr_ui_div(v.get(), 2, v.get(), MPFR_RNDN);
      c = v.rounded_to(24);
      Big l(c);
      mpfr_log(l.get(), l.get(), MPFR_RNDN);
      mpfr_neg(l.get(), l.get(), MPFR_RNDN);
      minus_log_c = pair_of(l);
    }
    // r at both ends (exact: 24-bit times 24-bit, less 1).
    const double r0 = static_cast<double>(first) * c - 1.0;
    const double r1 = static_cast<double>(last) * c - 1.0;
    const double r_max = std::fmax(std::fabs(r0), std::fabs(r1));
    rho = std::fmax(rho, r_max);
    if (!central) worst_ratio = std::fmax(worst_ratio, r_max / std::fabs(minus_log_c.hi));
    std::printf("    {%a, {%a, %a}},  // %u%s\n", c, minus_log_c.hi, minus_log_c.lo, i,
                central ? ": m in [1 - 2^-9, 1 + 2^-8)" : "");
  }
  std::printf("rho = max |r| = %a; max |r| / |log c| off the interval of 1: %.4f\n", rho,
              worst_ratio);
  const float below = std::bit_cast<float>(0x3f7f8000u - 1);  // below the interval of 1
  const float above = std::bit_cast<float>(0x3f808000u);      // above it
  const double m_first = std::bit_cast<float>(kOffset);
  const double m_last = std::bit_cast<float>(kOffset + 0x7fffffu);
  std::printf(
      "e = 0 off the interval of 1: |log x| >= %a; e != 0: |log x| >= %.6f\n",
      std::fmin(-std::log(static_cast<double>(below)), std::log(static_cast<double>(above))),
      std::fmin(std::log(2.0) + std::log(m_first), std::log(2.0) - std::log(m_last)));
  std::printf("(-1)^(n+1)/n, n = 1..13:\n");
  for (int n = 1; n <= 13; ++n) {
    Big v(n % 2 == 1 ? 1.0 : -1.0);
    mpfr_div_ui(v.get(), v.get(), static_cast<unsigned long>(n), MPFR_RNDN);
    const Pair p = pair_of(v);
    std::printf("    {%a, %a},\n", p.hi, p.lo);
  }
  const double c[8] = {0.0, 1.0, -0.5, 1.0 / 3, -0.25, 1.0 / 5, -1.0 / 6, 1.0 / 7};
  const PolyError e =
      poly_error(c, 7, rho, [](mpfr_ptr f, mpfr_srcptr r) { mpfr_log1p(f, r, MPFR_RNDN); });
  std::printf(
      "degree 7 (double coefficients): absolute error 2^%.3f, relative 2^%.3f "
      "(Lagrange: 2^%.3f absolute)\n",
      std::log2(e.absolute), std::log2(e.relative),
      std::log2(std::pow(rho, 8) / (8 * std::pow(1 - rho, 8))));
  std::printf("degree 13 Taylor remainder: 2^%.3f of |r|\n",
              std::log2(std::pow(rho, 13) / (14 * std::pow(1 - rho, 14))));
}

}  // namespace

int main() {
  Big ln2;
  mpfr_const_log2(ln2.get(), MPFR_RNDN);
  exp_tables(ln2);
  log_tables(ln2);
  return 0;
}
