// Two-argument arctangent of 32-bit reals.
// PLACEHOLDER: to be replaced by the correctly rounded form.
#include "prep/util/elementary.hpp"

namespace prep {

float atan2_32(float y, float x) { return static_cast<float>(lanes::atan2_core<double>(y, x)); }

}  // namespace prep
