// The sums of the placement alone: ns per subpoint of adding rows of the
// placement tile, whose subpoint codes are formed beforehand, to the box sums.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "placement_bench.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/topo/pqk_place.hpp"
#include "prep/topo/terrain/placement.hpp"
#include "prep/topo/terrain/row_sums.hpp"
#include "prep/topo/terrain/subpoint_codes.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {
namespace {

// Rows of the tile spread over its height.
constexpr std::int32_t kRows = 32;

struct SumsCase {
  std::int32_t ncol = 0;
  std::int64_t stride = 0;
  std::vector<std::int32_t> nslot;                // per row
  std::vector<std::vector<std::uint32_t>> codes;  // per row: codes[c + stride*slot]
  std::vector<const std::int16_t*> heights;       // per row
  std::int64_t subpoints = 0;
  // The elements of hsb and ndb, and of hssb and ndsb, that the rows reach.
  std::vector<std::int64_t> quadrants, subboxes;
};

std::int64_t quadrant_index(std::uint32_t code) {
  const std::uint32_t sub = code & 15u;
  return (code >> 4) +
         std::int64_t{prep::grid_const.imjm} * (prep::kMsq[(sub % 4) / 2][(sub / 4) / 2] - 1);
}

// The codes of the rows as place_tile forms them: two sub-rows of one or two
// sub-columns each, the sub-columns at the cell's west edge and half a
// spacing east of it.
const SumsCase& sums_case() {
  static const SumsCase* sc = [] {
    PlacementCase& pc = placement_case();
    auto* c = new SumsCase;
    const prep::PqkSetup s = prep::pqk_setup(prep::model_grids, prep::grid_const);
    const float r30sh = 1.0f / 1200.0f * 0.5f;
    const float rtsubh = r30sh / 2.0f;
    const std::int32_t ilo = pc.tile.nlo1;
    c->ncol = pc.tile.nlo2 - ilo + 1;
    c->stride = (c->ncol + prep::kCodeGroup - 1) / prep::kCodeGroup * prep::kCodeGroup;
    std::vector<float> sin_lon[2], cos_lon[2];
    for (int e = 0; e < 2; ++e) {
      sin_lon[e].assign(c->stride, 0.0f);
      cos_lon[e].assign(c->stride, 0.0f);
    }
    for (std::int32_t i = ilo; i <= pc.tile.nlo2; ++i) {
      const float tlon = pc.tile.awlo + prep::real(2 * i - 1) * r30sh;
      for (int e = 0; e < 2; ++e) {
        const float rlm = (tlon + (e == 0 ? 0.0f : r30sh)) * prep::kDtr - s.tlm0;
        sin_lon[e][i - ilo] = prep::sin32(rlm);
        cos_lon[e][i - ilo] = prep::cos32(rlm);
      }
    }
    prep::CodeScratch scratch;
    scratch.reserve(c->ncol);
    for (std::int32_t k = 0; k < kRows; ++k) {
      const std::int32_t nrrd = 1 + (pc.tile.nlat - 1) * (2 * k + 1) / (2 * kRows);
      const float tlat = pc.tile.alt0d - prep::real(2 * nrrd - 1) * r30sh;
      std::vector<std::uint32_t> codes(c->stride * 4);
      std::int32_t nslot = 0;
      for (std::int32_t j = 1; j <= 2; ++j) {
        const float tslat = tlat + prep::real(2 * j - 2) * rtsubh;
        const std::int32_t ntsubi =
            2 - prep::trunc_i32(2.0f * (1.0f - prep::cos32(tslat * prep::kDtr)));
        const prep::SubRowRotation rot = prep::sub_row_rotation(s, tslat * prep::kDtr);
        for (std::int32_t e = 0; e < ntsubi; ++e) {
          const int east = ntsubi == 1 ? 1 : e;
          prep::subpoint_codes(s, rot, sin_lon[east].data(), cos_lon[east].data(), c->ncol,
                               prep::grid_const.imjm, &codes[c->stride * nslot], scratch);
          ++nslot;
        }
      }
      c->codes.push_back(std::move(codes));
      c->nslot.push_back(nslot);
      c->heights.push_back(&pc.iht(ilo, nrrd));
      c->subpoints += std::int64_t{nslot} * c->ncol;
      for (std::int32_t slot = 0; slot < nslot; ++slot) {
        for (std::int32_t col = 0; col < c->ncol; ++col) {
          const std::uint32_t code = c->codes.back()[col + c->stride * slot];
          if (code >= prep::kBadBox) continue;
          c->subboxes.push_back(code);
          c->quadrants.push_back(quadrant_index(code));
        }
      }
    }
    for (auto* list : {&c->quadrants, &c->subboxes}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return c;
  }();
  return *sc;
}

// Sets the elements that the rows reach back to 0: the others stay 0, and
// the caches keep what place_tile would find there, the sums of the boxes
// that the row reaches.
void clear(const SumsCase& c, prep::BoxSums& sums) {
  for (const std::int64_t q : c.quadrants) {
    sums.ndb.data()[q] = 0;
    sums.hsb.data()[q] = 0.0f;
  }
  for (const std::int64_t e : c.subboxes) {
    sums.ndsb.data()[e] = 0;
    sums.hssb.data()[e] = 0.0f;
  }
}

void add_rows(const SumsCase& c, prep::RowSums& rows, prep::BoxSums& sums) {
  for (std::size_t r = 0; r < c.codes.size(); ++r) {
    const prep::RowVisit v{c.codes[r].data(), c.stride, c.nslot[r], c.heights[r]};
    rows.add(v, c.ncol, sums);
  }
}

// The rows subpoint by subpoint, for the check of the result.
void add_rows_one_by_one(const SumsCase& c, prep::BoxSums& sums) {
  for (std::size_t r = 0; r < c.codes.size(); ++r) {
    for (std::int32_t col = 0; col < c.ncol; ++col) {
      const float h = static_cast<float>(c.heights[r][col]);
      for (std::int32_t slot = 0; slot < c.nslot[r]; ++slot) {
        const std::uint32_t code = c.codes[r][col + c.stride * slot];
        if (code >= prep::kBadBox) continue;
        const std::int64_t q = quadrant_index(code);
        sums.hsb.data()[q] = h + sums.hsb.data()[q];
        sums.ndb.data()[q] += 1;
        sums.hssb.data()[code] = h + sums.hssb.data()[code];
        sums.ndsb.data()[code] += 1;
      }
    }
  }
}

template <class T>
bool same_bits(const prep::Array<T>& a, const prep::Array<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void BM_RowSums(benchmark::State& state) {
  const SumsCase& c = sums_case();
  const std::int32_t imjm = prep::grid_const.imjm;
  prep::RowSums rows(imjm, c.ncol);
  prep::BoxSums sums;
  prep::create_box_arrays(imjm, sums);
  for (auto _ : state) {
    state.PauseTiming();
    clear(c, sums);
    state.ResumeTiming();
    add_rows(c, rows, sums);
    benchmark::DoNotOptimize(sums.ndb.data());
  }
  // The sums of the last pass against the subpoints one by one.
  prep::BoxSums plain;
  prep::create_box_arrays(imjm, plain);
  add_rows_one_by_one(c, plain);
  const bool same = same_bits(sums.ndb, plain.ndb) && same_bits(sums.hsb, plain.hsb) &&
                    same_bits(sums.ndsb, plain.ndsb) && same_bits(sums.hssb, plain.hssb);
  if (!same) state.SkipWithError("the row sums differ from the one-by-one sums");
  state.counters["identical"] = same ? 1 : 0;
  state.counters["ns_per_subpoint"] = benchmark::Counter(
      static_cast<double>(c.subpoints) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The machine may be shared: with --benchmark_repetitions, the least time
// is the one least disturbed.
BENCHMARK(BM_RowSums)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
      return *std::min_element(v.begin(), v.end());
    });

}  // namespace
}  // namespace bench
