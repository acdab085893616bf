// The checks of the float functions against their references (reference.hpp):
// every float argument of a one-argument function, or every 4099th in a quick
// run, with the vector form lanes::asin_small on [-0.5, 0.5]; atan2 on
// generated pairs (pairs.hpp) with the vector form lanes::atan2 on all of
// them. Every call runs under the program's setting (flush-to-zero and
// denormals-are-zero) and under the IEEE default; each must give the
// expected bits (any NaN for NaN) and raise the expected checked flags. A
// vector form must also give the scalar function's bits lane by lane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference.hpp"
#include "tally.hpp"

namespace check {

struct Settings {
  unsigned threads;
  bool quick;
  std::uint64_t pairs;  // atan2
};

// The outcome of one check: of a scalar function, or of a vector form in
// one build.
struct Report {
  std::string name;
  bool pairs;           // arguments are atan2's (y, x)
  const char* missing;  // why the check did not run, or nullptr
  Tally tally;
  double seconds;
};

// The reports of f (and of lanes::asin_small for asin).
std::vector<Report> check_one_argument(const OneArgument& f, const Settings& s);

// The reports of atan2_32 and lanes::atan2.
std::vector<Report> check_atan2(const Settings& s);

}  // namespace check
