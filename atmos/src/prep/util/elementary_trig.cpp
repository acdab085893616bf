// Sine, cosine and tangent of 32-bit reals.
// PLACEHOLDER: to be replaced by the correctly rounded forms.
#include <cmath>

#include "prep/util/elementary.hpp"

namespace prep {

float sin32(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cos32(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float tan32(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }

}  // namespace prep
