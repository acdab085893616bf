// The two evaluations behind sin32, cos32 and tan32, for the tests and the
// checks that measure them: the quick one in double precision and the
// accurate one in double-double, both for a finite float of the normal range.
#pragma once

#include <cstdint>

#include "prep/util/elementary_core.hpp"

namespace prep::elementary {

enum class TrigFunction { sin, cos, tan };

// Relative error bound of the quick evaluation (the analysis in
// elementary_trig.cpp gives 2^-52 for the sine, 2^-51.7 for the cosine and
// 2^-50.5 for the tangent).
inline constexpr double kTrigQuickBound = 0x1p-50;

// Relative error bound of the accurate evaluation (the analysis gives
// 2^-101).
inline constexpr double kTrigAccurateBound = 0x1p-100;

// The value of the function at x, a finite float of the normal range, in
// double precision within kTrigQuickBound (relative).
double trig_quick(TrigFunction f, float x);

// The same as a double-double within kTrigAccurateBound (relative).
DD trig_accurate(TrigFunction f, float x);

}  // namespace prep::elementary
