// Array layouts and the position of a point on a latitude-longitude data grid.
#pragma once

#include <cstdint>
#include <span>

namespace prep {

// Spreads `lm` levels of `imjm` values in compact H-point order into the
// im x jm layout: odd rows fill columns 1..im, even rows 1..im-1, and column
// im of each even row up to jm-1 repeats column im-1. h2 holds im*jm*lm values.
void conh12(std::span<const float> h1, std::int32_t imjm, std::int32_t lm, std::span<float> h2,
            std::int32_t im, std::int32_t jm);

// Fill value of ced_ij for a point outside the accepted range.
inline constexpr float kCedFill = -999.0f;

// Fractional column `xpts` and row `ypts` (1 at the first point) of the point
// (rlat, rlon), degrees, on the regular data grid that the grid description
// `kgds` (200 integers, angles in millidegrees) describes; kCedFill for both
// outside the accepted range. Writes a "xpts now: " log line when it wraps a
// column across the 180-degree meridian.
void ced_ij(float rlat, float rlon, float& xpts, float& ypts, std::span<const std::int32_t> kgds);

}  // namespace prep
