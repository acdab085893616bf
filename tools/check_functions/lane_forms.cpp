// Vector values stay inside the always-inlined loops below: the notes on
// the calling convention of vector arguments do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "lane_forms.hpp"

#include <cstring>

#include "prep/util/elementary.hpp"

namespace check {
namespace {

using prep::lanes::f8;
using Pack4 = prep::lanes::Pack<f8, 4>;

[[gnu::always_inline]] inline f8 load(const float* p) {
  f8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline Pack4 load_pack(const float* p) {
  Pack4 v;
  for (int g = 0; g < 4; ++g) std::memcpy(&v.v[g], p + 8 * g, sizeof v.v[g]);
  return v;
}
[[gnu::always_inline]] inline void store(float* p, const f8& v) {
  std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline void store(float* p, const Pack4& v) {
  for (int g = 0; g < 4; ++g) std::memcpy(p + 8 * g, &v.v[g], sizeof v.v[g]);
}

// The flags of a call: those raised since the last clearing, which follows
// every call that raised one. Each call lies between the reading of the
// flags before and after it: its arguments are loaded after the one and its
// results stored before the other (both clobber memory).
[[gnu::always_inline]] inline std::uint8_t flags_of_call(FloatMode m) {
  const unsigned f = raised_flags();
  if (f != 0) start_calls(m);
  return static_cast<std::uint8_t>(f);
}

[[gnu::always_inline]] inline void asin_small_loop(FloatMode m, const float* x, int n,
                                                   const LaneResults& out) {
  start_calls(m);
  for (int i = 0; i < n; i += kVectorLanes) {
    store(out.r8 + i, prep::lanes::asin_small(load(x + i)));
    out.flags8[i / kVectorLanes] = flags_of_call(m);
  }
  for (int i = 0; i < n; i += kPackLanes) {
    store(out.r32 + i, prep::lanes::asin_small(load_pack(x + i)));
    out.flags32[i / kPackLanes] = flags_of_call(m);
  }
  use_ieee_mode();
}

[[gnu::always_inline]] inline void atan2_loop(FloatMode m, const float* y, const float* x, int n,
                                              const LaneResults& out) {
  start_calls(m);
  for (int i = 0; i < n; i += kVectorLanes) {
    store(out.r8 + i, prep::lanes::atan2(load(y + i), load(x + i)));
    out.flags8[i / kVectorLanes] = flags_of_call(m);
  }
  for (int i = 0; i < n; i += kPackLanes) {
    store(out.r32 + i, prep::lanes::atan2(load_pack(y + i), load_pack(x + i)));
    out.flags32[i / kPackLanes] = flags_of_call(m);
  }
  use_ieee_mode();
}

void asin_small_portable(FloatMode m, const float* x, int n, const LaneResults& out) {
  asin_small_loop(m, x, n, out);
}
void atan2_portable(FloatMode m, const float* y, const float* x, int n, const LaneResults& out) {
  atan2_loop(m, y, x, n, out);
}

// As in the program, the AVX2 build needs every helper inlined, which only
// an optimised build guarantees.
#if defined(__x86_64__) && defined(__OPTIMIZE__)
#define CHECK_HAVE_AVX2 1
[[gnu::target("avx2")]] void asin_small_avx2(FloatMode m, const float* x, int n,
                                             const LaneResults& out) {
  asin_small_loop(m, x, n, out);
}
[[gnu::target("avx2")]] void atan2_avx2(FloatMode m, const float* y, const float* x, int n,
                                        const LaneResults& out) {
  atan2_loop(m, y, x, n, out);
}
#endif

}  // namespace

bool build_runs(Build b) {
  return build_missing(b) == nullptr;
}

const char* build_missing(Build b) {
  if (b == Build::portable) return nullptr;
#if defined(CHECK_HAVE_AVX2)
  return __builtin_cpu_supports("avx2") ? nullptr : "the processor has no AVX2";
#else
  return "not compiled (unoptimised build)";
#endif
}

const char* build_name(Build b) {
  return b == Build::portable ? "portable" : "avx2";
}

void run_asin_small(Build b, FloatMode m, const float* x, int n, const LaneResults& out) {
#if defined(CHECK_HAVE_AVX2)
  if (b == Build::avx2) return asin_small_avx2(m, x, n, out);
#endif
  (void)b;
  asin_small_portable(m, x, n, out);
}

void run_atan2(Build b, FloatMode m, const float* y, const float* x, int n,
               const LaneResults& out) {
#if defined(CHECK_HAVE_AVX2)
  if (b == Build::avx2) return atan2_avx2(m, y, x, n, out);
#endif
  (void)b;
  atan2_portable(m, y, x, n, out);
}

}  // namespace check
