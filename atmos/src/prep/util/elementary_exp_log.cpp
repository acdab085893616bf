// Exponential and natural logarithm of 32-bit reals.
// PLACEHOLDER: to be replaced by the correctly rounded forms.
#include <cmath>

#include "prep/util/elementary.hpp"

namespace prep {

float exp32(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float log32(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

}  // namespace prep
