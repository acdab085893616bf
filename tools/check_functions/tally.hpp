// The counts and the notable cases of one check, kept per thread and merged.
#pragma once

#include <cmath>
#include <cstdint>

#include "float_env.hpp"
#include "reference.hpp"

namespace check {

// An argument (or pair, or call of a vector form) that a check found wrong.
struct Fault {
  enum class Kind : std::uint8_t { value, flags, reference };
  std::uint64_t key;  // the argument's place in the check's order
  Kind kind;
  FloatMode mode;
  const char* form;  // the vector form, or nullptr for the scalar function
  float y;           // the argument (of atan2: y)
  float x;           // of atan2: x
  float expected;
  float got;
  float scalar;  // for a vector form: the scalar function's result
  unsigned required;
  unsigned allowed;
  unsigned raised;
  // For the flags of a vector form: the lane was alone in its call (the
  // others padding); else required and allowed are those of its whole call.
  bool alone;
};

// The kinds of wrong values, each shown apart: a result that should have
// been flushed to zero or should not have been (or that is subnormal);
// NaN, infinity or the sign of a zero; a neighbour of the right float (a
// rounding fault); any other.
enum class Miss : std::uint8_t { flush, special, rounding, other };
inline constexpr int kMissKinds = 4;

// An argument whose exact value lies near a rounding edge.
struct HardCase {
  EdgeDistance distance;
  std::uint64_t key;
  float y;
  float x;
  float value;  // the correctly rounded result
};

// The first N entries in the order `Before`, kept sorted without allocation;
// of entries that are `Alike`, only the first.
template <class T, int N, class Before, class Alike>
class Smallest {
 public:
  void insert(const T& v) {
    if (n_ == N && !Before{}(v, e_[N - 1])) return;
    for (int j = 0; j < n_; ++j) {
      if (!Alike{}(v, e_[j])) continue;
      if (!Before{}(v, e_[j])) return;
      for (; j + 1 < n_; ++j) e_[j] = e_[j + 1];  // v takes the place of the later one
      --n_;
      break;
    }
    int i = n_ < N ? n_++ : N - 1;
    for (; i > 0 && Before{}(v, e_[i - 1]); --i) e_[i] = e_[i - 1];
    e_[i] = v;
  }
  // Whether insert(v) would keep v (unless an alike entry comes first).
  bool takes(const T& v) const { return n_ < N || Before{}(v, e_[N - 1]); }
  int size() const { return n_; }
  const T& operator[](int i) const { return e_[i]; }

 private:
  T e_[N] = {};
  int n_ = 0;
};

struct FaultBefore {
  bool operator()(const Fault& a, const Fault& b) const { return a.key < b.key; }
};
struct NeverAlike {
  template <class T>
  bool operator()(const T&, const T&) const {
    return false;
  }
};
struct HardCaseBefore {
  bool operator()(const HardCase& a, const HardCase& b) const {
    return a.distance.units < b.distance.units ||
           (a.distance.units == b.distance.units && a.key < b.key);
  }
};
// The same exact value up to its sign (atan2 pairs of one ratio at other
// scales, or mirrored).
struct HardCaseAlike {
  bool operator()(const HardCase& a, const HardCase& b) const {
    return a.distance.units == b.distance.units && std::fabs(a.value) == std::fabs(b.value);
  }
};

inline constexpr int kShownFaults = 4;     // of each kind
inline constexpr int kHardCases = 8;       // nearest any edge
inline constexpr int kRangeEdgeCases = 2;  // nearest the flush edge, and the overflow edge

struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;        // arguments with a wrong value
  std::uint64_t flag_faults = 0;       // arguments (vector forms: calls) with wrong flags
  std::uint64_t by_mpfr = 0;           // arguments decided by MPFR
  std::uint64_t reference_faults = 0;  // arguments where the double reference failed its bound
  Smallest<Fault, kShownFaults, FaultBefore, NeverAlike> value_cases[kMissKinds];
  // Flags missing (a required one not raised), and flags raised that should
  // not have been.
  Smallest<Fault, kShownFaults, FaultBefore, NeverAlike> flag_cases[2];
  Smallest<Fault, kShownFaults, FaultBefore, NeverAlike> reference_cases;
  // Of the arguments decided by MPFR (which are all those within 2^-16
  // units of an edge).
  Smallest<HardCase, kHardCases, HardCaseBefore, HardCaseAlike> hardest;
  // Of all arguments with results that round near 0 or infinity.
  Smallest<HardCase, kRangeEdgeCases, HardCaseBefore, HardCaseAlike> nearest_flush;
  Smallest<HardCase, kRangeEdgeCases, HardCaseBefore, HardCaseAlike> nearest_overflow;

  void merge(const Tally& o) {
    checked += o.checked;
    mismatches += o.mismatches;
    flag_faults += o.flag_faults;
    by_mpfr += o.by_mpfr;
    reference_faults += o.reference_faults;
    for (int k = 0; k < kMissKinds; ++k) take(value_cases[k], o.value_cases[k]);
    for (int k = 0; k < 2; ++k) take(flag_cases[k], o.flag_cases[k]);
    take(reference_cases, o.reference_cases);
    take(hardest, o.hardest);
    take(nearest_flush, o.nearest_flush);
    take(nearest_overflow, o.nearest_overflow);
  }

 private:
  template <class S>
  static void take(S& to, const S& from) {
    for (int i = 0; i < from.size(); ++i) to.insert(from[i]);
  }
};

}  // namespace check
