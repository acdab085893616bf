#include "checks.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "float_env.hpp"
#include "lane_forms.hpp"
#include "pairs.hpp"
#include "prep/util/elementary.hpp"

namespace check {
namespace {

using Clock = std::chrono::steady_clock;

// Arguments per unit of work (a thread takes one at a time).
constexpr int kChunk = 1 << 16;
static_assert(kChunk == kPairBatch);

// The quick run takes every 4099th bit pattern (4099 is prime: the sample
// meets every residue of the significand's low bits).
constexpr std::uint64_t kQuickStride = 4099;

// The NaNs checked: quiet and signaling, of both signs, with small and full
// payloads (the others behave alike).
constexpr std::uint32_t kNaNs[] = {0x7fc00000u, 0xffc00000u, 0x7fc00001u, 0x7fffffffu,
                                   0xffffffffu, 0x7f800001u, 0x7fbfffffu, 0xff800001u};
// Arguments that a quick run checks besides its sample: zeros, infinities,
// the ends of the subnormal and normal ranges, +-1, +-0.5 and neighbours,
// and the arguments of exp near its overflow and flush edges.
constexpr std::uint32_t kQuickExtras[] = {
    0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x00000001u, 0x807fffffu,
    0x00800000u, 0x80800000u, 0x7f7fffffu, 0xff7fffffu, 0x3f800000u, 0xbf800000u,
    0x3f7fffffu, 0x3f800001u, 0x3f000000u, 0xbf000000u, 0x3effffffu, 0xbf000001u,
    0x42b17217u, 0x42b17218u, 0xc2aeac4fu, 0xc2aeac50u, 0xc2cff1b4u, 0xc2cff1b5u};

constexpr const char* kVectorForm = "f8";
constexpr const char* kPackForm = "Pack<f8, 4>";

std::uint32_t bits_of(float f) {
  return std::bit_cast<std::uint32_t>(f);
}
bool is_nan_bits(std::uint32_t b) {
  return (b & 0x7fffffffu) > 0x7f800000u;
}
int mode_index(FloatMode m) {
  return m == FloatMode::program ? 0 : 1;
}

// About one argument in 4096, spread by a multiplicative hash of its key, on
// which MPFR also tests the double reference.
bool verified(std::uint64_t key) {
  return static_cast<std::uint32_t>(static_cast<std::uint32_t>(key) * 2654435761u) < (1u << 20);
}

bool flags_fine(unsigned raised, unsigned required, unsigned allowed) {
  return (raised & required) == required && (raised & ~(allowed | required)) == 0;
}

// Runs work(context, unit) for every unit in [0, units) on `threads` threads,
// each with its own context, each in the IEEE setting between calls.
template <class Context, class Work>
void run_parallel(unsigned threads, std::uint64_t units, std::vector<Context>& contexts,
                  Work work) {
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      use_ieee_mode();
      for (;;) {
        const std::uint64_t u = next.fetch_add(1);
        if (u >= units) break;
        work(contexts[t], u);
      }
      release_thread_caches();
    });
  }
  for (std::thread& th : pool) th.join();
}

// The most arguments of one unit of work: a range, or the NaNs and extras.
constexpr int kChunkCapacity =
    kChunk + static_cast<int>(std::size(kNaNs) + std::size(kQuickExtras));

// The arguments of one unit of work, their expectations and the results of
// the scalar function under both settings.
struct Chunk {
  std::array<float, kChunkCapacity> y;  // of atan2; else the argument again
  std::array<float, kChunkCapacity> x;
  std::array<std::uint64_t, kChunkCapacity> key;
  std::array<Expected, kChunkCapacity> e;
  std::array<float, kChunkCapacity> got[2];
  std::array<std::uint8_t, kChunkCapacity> flags[2];
  int n = 0;
};

Fault fault_at(Fault::Kind kind, const Chunk& c, int i, FloatMode m, const char* form, float got,
               float scalar, unsigned raised) {
  const Expected& e = c.e[i];
  return {c.key[i], kind,   m,          form,      c.y[i], c.x[i], e.value,
          got,      scalar, e.required, e.allowed, raised, false};
}

// Whether r is the expected value: the same bits, or both NaN.
bool same_result(float r, float expected) {
  const std::uint32_t a = bits_of(r);
  const std::uint32_t b = bits_of(expected);
  return a == b || (is_nan_bits(a) && is_nan_bits(b));
}

Miss miss_kind(float got, float expected) {
  const std::uint32_t g = bits_of(got);
  const std::uint32_t e = bits_of(expected);
  const auto special = [](std::uint32_t b) { return (b & 0x7fffffffu) >= 0x7f800000u; };
  const auto tiny = [](std::uint32_t b) { return (b & 0x7fffffffu) < 0x00800000u; };
  if (special(g) || special(e) || ((g | e) & 0x7fffffffu) == 0) return Miss::special;
  if (tiny(g) || tiny(e)) return Miss::flush;
  if (g + 1 == e || e + 1 == g) return Miss::rounding;
  return Miss::other;
}

void note_value_fault(Tally& t, const Fault& f) {
  t.value_cases[static_cast<int>(miss_kind(f.got, f.expected))].insert(f);
}

// Flag faults of two kinds: a required flag missing, or a flag raised that
// should not have been.
int flag_kind(const Fault& f) {
  return (f.raised & f.required) == f.required ? 1 : 0;
}
bool flag_kind_takes(const Tally& t, const Fault& f) {
  return t.flag_cases[flag_kind(f)].takes(f);
}
void note_flag_fault(Tally& t, const Fault& f) {
  t.flag_cases[flag_kind(f)].insert(f);
}

// Counts the scalar results of the chunk and keeps its notable cases.
void tally_scalar(const Chunk& c, Tally& t) {
  std::uint64_t mismatches = 0;
  std::uint64_t flag_faults = 0;
  for (int i = 0; i < c.n; ++i) {
    const Expected& e = c.e[i];
    if (e.by_mpfr || e.reference_bad || e.distance.edge > Edge::midpoint) [[unlikely]] {
      const HardCase h{e.distance, c.key[i], c.y[i], c.x[i], e.value};
      if (e.by_mpfr) {
        ++t.by_mpfr;
        t.hardest.insert(h);
      }
      if (e.distance.edge == Edge::flush) t.nearest_flush.insert(h);
      if (e.distance.edge == Edge::overflow) t.nearest_overflow.insert(h);
      if (e.reference_bad) {
        ++t.reference_faults;
        t.reference_cases.insert(
            fault_at(Fault::Kind::reference, c, i, FloatMode::ieee, nullptr, e.value, e.value, 0));
      }
    }
    const bool values_fine = same_result(c.got[0][i], e.value) && same_result(c.got[1][i], e.value);
    const bool flags_ok = flags_fine(c.flags[0][i], e.required, e.allowed) &&
                          flags_fine(c.flags[1][i], e.required, e.allowed);
    if (values_fine && flags_ok) [[likely]]
      continue;
    bool value_bad = false;
    bool flags_bad = false;
    for (const FloatMode m : kModes) {
      const int k = mode_index(m);
      if (!value_bad && !same_result(c.got[k][i], e.value)) {
        value_bad = true;
        note_value_fault(t, fault_at(Fault::Kind::value, c, i, m, nullptr, c.got[k][i], c.got[k][i],
                                     c.flags[k][i]));
      }
      if (!flags_bad && !flags_fine(c.flags[k][i], e.required, e.allowed)) {
        flags_bad = true;
        note_flag_fault(t, fault_at(Fault::Kind::flags, c, i, m, nullptr, c.got[k][i], c.got[k][i],
                                    c.flags[k][i]));
      }
    }
    mismatches += value_bad;
    flag_faults += flags_bad;
  }
  t.checked += static_cast<std::uint64_t>(c.n);
  t.mismatches += mismatches;
  t.flag_faults += flag_faults;
}

// The arguments of a vector form gathered from a chunk (padded with harmless
// ones to whole packs), and its results.
struct Lanes {
  static constexpr int kCapacity = kChunkCapacity + kPackLanes;
  std::array<float, kCapacity> y;
  std::array<float, kCapacity> x;
  std::array<int, kCapacity> index;  // into the chunk, -1 for padding
  std::array<float, kCapacity> r8[2];
  std::array<float, kCapacity> r32[2];
  std::array<std::uint8_t, kCapacity / kVectorLanes> flags8[2];
  std::array<std::uint8_t, kCapacity / kPackLanes> flags32[2];
  std::array<std::uint8_t, kCapacity> bad;
  int n = 0;

  void add(float yv, float xv, int i) {
    y[n] = yv;
    x[n] = xv;
    index[n] = i;
    ++n;
  }
  // Pads with arguments of an exact result and no flag: asin(0), atan2(0, 1).
  void pad(float yv, float xv) {
    pad_y = yv;
    pad_x = xv;
    while (n % kPackLanes != 0) add(yv, xv, -1);
  }
  float pad_y = 0.0f;
  float pad_x = 0.0f;
};

// Of a call (lanes [call * per, (call + 1) * per)) whose flags were wrong:
// the first lane that raises wrong flags alone in a call of padding, with the
// flags it raised then; -1 when none does.
template <class Run>
int lone_culprit(const Chunk& c, const Lanes& l, Run& run, FloatMode m, int per, int call,
                 unsigned& raised) {
  std::array<float, kPackLanes> y, x, r8, r32;
  std::array<std::uint8_t, kPackLanes / kVectorLanes> flags8;
  std::array<std::uint8_t, 1> flags32;
  for (int j = call * per; j < (call + 1) * per; ++j) {
    const int i = l.index[j];
    if (i < 0) continue;
    y.fill(l.pad_y);
    x.fill(l.pad_x);
    y[j - call * per] = l.y[j];
    x[j - call * per] = l.x[j];
    run(m, y.data(), x.data(), kPackLanes,
        LaneResults{r8.data(), r32.data(), flags8.data(), flags32.data()});
    raised = per == kVectorLanes ? flags8[0] : flags32[0];
    if (!flags_fine(raised, c.e[i].required, c.e[i].allowed)) return j;
  }
  return -1;
}

// Runs a vector form under both settings over the gathered lanes and counts
// them: each lane must give the expected value and the scalar function's
// bits under the same setting, each call raise the flags its lanes call for.
// run(m, y, x, n, results) runs the form in one build.
template <class Run>
void tally_lanes(const Chunk& c, Lanes& l, Run run, Tally& t) {
  std::fill(l.bad.begin(), l.bad.begin() + l.n, std::uint8_t{0});
  for (const FloatMode m : kModes) {
    const int k = mode_index(m);
    run(m, l.y.data(), l.x.data(), l.n,
        LaneResults{l.r8[k].data(), l.r32[k].data(), l.flags8[k].data(), l.flags32[k].data()});
    for (const int per : {kVectorLanes, kPackLanes}) {
      const float* r = per == kVectorLanes ? l.r8[k].data() : l.r32[k].data();
      const std::uint8_t* flags = per == kVectorLanes ? l.flags8[k].data() : l.flags32[k].data();
      const char* form = per == kVectorLanes ? kVectorForm : kPackForm;
      for (int call = 0; call * per < l.n; ++call) {
        unsigned required = 0;
        unsigned allowed = 0;
        int first = -1;
        for (int j = call * per; j < (call + 1) * per; ++j) {
          const int i = l.index[j];
          if (i < 0) continue;
          if (first < 0) first = j;
          required |= c.e[i].required;
          allowed |= c.e[i].allowed;
          if ((!same_result(r[j], c.e[i].value) || !same_result(r[j], c.got[k][i])) &&
              l.bad[j] == 0) {
            l.bad[j] = 1;
            ++t.mismatches;
            note_value_fault(
                t, fault_at(Fault::Kind::value, c, i, m, form, r[j], c.got[k][i], flags[call]));
          }
        }
        if (first < 0 || flags_fine(flags[call], required, allowed)) continue;
        ++t.flag_faults;
        // Shown: the call's first lane with the call's flags, or (when it
        // would be shown at all) the lane that is wrong alone.
        const int i = l.index[first];
        Fault f = fault_at(Fault::Kind::flags, c, i, m, form, r[first], c.got[k][i], flags[call]);
        f.required = required;
        f.allowed = allowed;
        unsigned alone = 0;
        const int j = flag_kind_takes(t, f) ? lone_culprit(c, l, run, m, per, call, alone) : -1;
        if (j >= 0) {
          const int ij = l.index[j];
          f = fault_at(Fault::Kind::flags, c, ij, m, form, r[j], c.got[k][ij], alone);
          f.alone = true;
        }
        note_flag_fault(t, f);
      }
    }
  }
  for (int j = 0; j < l.n; ++j) t.checked += l.index[j] >= 0;
}

// The scalar function's results under both settings. The flags are cleared
// again after a call that raised one of them (only inexact is common).
template <class Call>
void run_scalar(Chunk& c, Call call) {
  for (const FloatMode m : kModes) {
    const int k = mode_index(m);
    start_calls(m);
    for (int i = 0; i < c.n; ++i) {
      c.got[k][i] = call(i);
      const unsigned f = raised_flags();
      c.flags[k][i] = static_cast<std::uint8_t>(f);
      if (f != 0) start_calls(m);
    }
  }
  use_ieee_mode();
}

// What a thread keeps: its buffers and its tallies (scalar, then a vector
// form in each build).
struct Worker {
  Chunk chunk;
  Lanes lanes;
  Tally scalar;
  Tally vector[2];
  double vector_seconds[2] = {0, 0};
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The vector forms' reports from the workers; their time is the threads'
// time spent in them, shared out over the threads.
void add_vector_reports(const char* name, std::vector<Worker>& workers, unsigned threads,
                        bool pairs, std::vector<Report>& out) {
  for (const Build b : kBuilds) {
    const int k = b == Build::portable ? 0 : 1;
    Report r{std::string(name) + " (" + build_name(b) + ")", pairs, build_missing(b), {}, 0};
    for (const Worker& w : workers) {
      r.tally.merge(w.vector[k]);
      r.seconds += w.vector_seconds[k] / threads;
    }
    out.push_back(r);
  }
}

template <class Run>
void tally_builds(Worker& w, Run run) {
  for (const Build b : kBuilds) {
    if (!build_runs(b)) continue;
    const int k = b == Build::portable ? 0 : 1;
    const Clock::time_point start = Clock::now();
    tally_lanes(
        w.chunk, w.lanes,
        [&](FloatMode m, const float* y, const float* x, int n, const LaneResults& r) {
          run(b, m, y, x, n, r);
        },
        w.vector[k]);
    w.vector_seconds[k] += seconds_since(start);
  }
}

// The arguments of unit u of a one-argument check: bit patterns k * stride
// for k in the unit's range, NaNs left out; after the last range, the NaNs
// (and in a quick run the extra arguments).
int fill_arguments(std::uint64_t stride, std::uint64_t count, std::uint64_t u, float* x,
                   std::uint64_t* key) {
  int n = 0;
  const auto add = [&](std::uint32_t b) {
    x[n] = std::bit_cast<float>(b);
    key[n] = b;
    ++n;
  };
  const std::uint64_t ranges = (count + kChunk - 1) / kChunk;
  if (u == ranges) {
    for (const std::uint32_t b : kNaNs) add(b);
    if (stride != 1) {
      for (const std::uint32_t b : kQuickExtras) add(b);
    }
    return n;
  }
  const std::uint64_t end = std::min(count, (u + 1) * kChunk);
  for (std::uint64_t k = u * kChunk; k < end; ++k) {
    const auto b = static_cast<std::uint32_t>(k * stride);
    if (!is_nan_bits(b)) add(b);
  }
  return n;
}

}  // namespace

std::vector<Report> check_one_argument(const OneArgument& f, const Settings& s) {
  const std::uint64_t stride = s.quick ? kQuickStride : 1;
  const std::uint64_t count = ((std::uint64_t{1} << 32) - 1) / stride + 1;
  const std::uint64_t units = (count + kChunk - 1) / kChunk + 1;
  const bool asin_lanes = f.under_test == &prep::asin32;

  std::vector<Worker> workers(s.threads);
  const Clock::time_point start = Clock::now();
  run_parallel(s.threads, units, workers, [&](Worker& w, std::uint64_t u) {
    Chunk& c = w.chunk;
    c.n = fill_arguments(stride, count, u, c.x.data(), c.key.data());
    for (int i = 0; i < c.n; ++i) {
      c.y[i] = c.x[i];
      c.e[i] = expect(f, c.x[i], verified(c.key[i]));
    }
    run_scalar(c, [&](int i) { return f.under_test(c.x[i]); });
    tally_scalar(c, w.scalar);
    if (!asin_lanes) return;
    Lanes& l = w.lanes;
    l.n = 0;
    for (int i = 0; i < c.n; ++i) {
      if ((bits_of(c.x[i]) & 0x7fffffffu) <= 0x3f000000u) l.add(0.0f, c.x[i], i);  // |x| <= 0.5
    }
    if (l.n == 0) return;
    l.pad(0.0f, 0.0f);
    tally_builds(w, [](Build b, FloatMode m, const float*, const float* x, int n,
                       const LaneResults& r) { run_asin_small(b, m, x, n, r); });
  });

  std::vector<Report> reports;
  reports.push_back({f.name, false, nullptr, {}, seconds_since(start)});
  for (const Worker& w : workers) reports[0].tally.merge(w.scalar);
  if (asin_lanes) add_vector_reports("lanes::asin_small", workers, s.threads, false, reports);
  return reports;
}

std::vector<Report> check_atan2(const Settings& s) {
  const std::uint64_t batches = (s.pairs + kPairBatch - 1) / kPairBatch;
  std::vector<Worker> workers(s.threads);
  const Clock::time_point start = Clock::now();
  run_parallel(s.threads, batches + 1, workers, [&](Worker& w, std::uint64_t b) {
    Chunk& c = w.chunk;
    if (b < batches) {
      c.n = static_cast<int>(std::min<std::uint64_t>(kPairBatch, s.pairs - b * kPairBatch));
      make_pairs(b, c.n, c.y.data(), c.x.data());
    } else {
      c.n = special_pair_count();
      for (int i = 0; i < c.n; ++i) special_pair(i, c.y[i], c.x[i]);
    }
    for (int i = 0; i < c.n; ++i) {
      c.key[i] = b * kPairBatch + static_cast<std::uint64_t>(i);
      c.e[i] = expect_atan2(c.y[i], c.x[i], verified(c.key[i]));
    }
    run_scalar(c, [&](int i) { return prep::atan2_32(c.y[i], c.x[i]); });
    tally_scalar(c, w.scalar);
    Lanes& l = w.lanes;
    l.n = 0;
    for (int i = 0; i < c.n; ++i) l.add(c.y[i], c.x[i], i);
    l.pad(0.0f, 1.0f);
    tally_builds(w, run_atan2);
  });

  std::vector<Report> reports;
  reports.push_back({"atan2", true, nullptr, {}, seconds_since(start)});
  for (const Worker& w : workers) reports[0].tally.merge(w.scalar);
  add_vector_reports("lanes::atan2", workers, s.threads, true, reports);
  return reports;
}

}  // namespace check
