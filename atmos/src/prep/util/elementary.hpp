// The elementary functions of 32-bit reals: sine, cosine, tangent, arcsine,
// arccosine, two-argument arctangent, exponential and natural logarithm.
//
// Each returns the correctly rounded value (round to nearest, ties to even)
// of the exact function for every argument, on every machine, whatever the
// compiler, its optimisation level, the C library or the processor's
// flush-to-zero and denormals-are-zero setting. A result below the normal
// range is flushed to a zero of its sign (the rule of elementary_core.hpp).
// NaN, infinities, zeros and signs are those of IEEE 754 and C; the invalid,
// divide-by-zero and overflow flags are raised only where C raises them
// (outside the domain, at a pole, on overflow), underflow only with a
// flushed result.
//
// The vector forms (namespace lanes) give, lane by lane, the bits of the
// scalar functions.
#pragma once

#include "prep/util/elementary_asin.hpp"
#include "prep/util/elementary_atan2.hpp"

namespace prep {

// Radians in, radians out.
float sin32(float x);
float cos32(float x);
float tan32(float x);
float asin32(float x);  // NaN (invalid) outside [-1, 1]
float acos32(float x);  // NaN (invalid) outside [-1, 1]
float atan2_32(float y, float x);
float exp32(float x);
float log32(float x);  // -infinity (divide-by-zero) at 0, NaN (invalid) below

}  // namespace prep
