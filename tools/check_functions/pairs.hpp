// The argument pairs of the atan2 check: random bit patterns over the whole
// range, random values in useful magnitude bands and near the axes, y near
// +-x, subnormal operands, and structured families whose exact angle lies
// near a rounding edge (y/x near the tangent of a midpoint between floats,
// results near the flush edge, near pi/2 and near pi).
#pragma once

#include <cstdint>

namespace check {

// Pairs come in batches; batch b is the same on every run and every thread
// count (its generator is seeded from b), so a run of n pairs checks the
// first n pairs of any longer run.
inline constexpr int kPairBatch = 1 << 16;

// Writes pairs [b * kPairBatch, b * kPairBatch + count) to y and x.
void make_pairs(std::uint64_t b, int count, float* y, float* x);

// Every pair of special and boundary values (zeros, infinities, NaNs, the
// ends of the subnormal and normal ranges): how many, and pair i.
int special_pair_count();
void special_pair(int i, float& y, float& x);

}  // namespace check
