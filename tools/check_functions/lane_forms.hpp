// The vector forms lanes::asin_small and lanes::atan2 run over arrays of
// arguments, as the program runs them: in the portable build and in an AVX2
// build, each as one 8-lane vector (f8) and as the program's pack of four
// (Pack<f8, 4>), with the exception flags of every call.
#pragma once

#include <cstdint>

#include "float_env.hpp"

namespace check {

enum class Build : std::uint8_t { portable, avx2 };
inline constexpr Build kBuilds[] = {Build::portable, Build::avx2};

// Lanes per call of the two forms; argument counts are multiples of the
// larger.
inline constexpr int kVectorLanes = 8;
inline constexpr int kPackLanes = 32;

// Whether the build is compiled in (AVX2 only in an optimised build, as in
// the program) and the processor runs it; otherwise why not.
bool build_runs(Build b);
const char* build_missing(Build b);
const char* build_name(Build b);

// The results of both forms, lane by lane, and the checked flags each call
// raised (flags8 one per 8 lanes, flags32 one per 32).
struct LaneResults {
  float* r8;
  float* r32;
  std::uint8_t* flags8;
  std::uint8_t* flags32;
};

// n a multiple of kPackLanes; |x| <= 0.5 for asin_small.
void run_asin_small(Build b, FloatMode m, const float* x, int n, const LaneResults& out);
void run_atan2(Build b, FloatMode m, const float* y, const float* x, int n, const LaneResults& out);

}  // namespace check
