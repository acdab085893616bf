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
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {
namespace {

// Rows of the tile spread over its height: few enough that their codes stay
// in the caches, as the codes of the one row that place_tile sums do.
constexpr std::int32_t kRows = 16;

struct SumsCase {
  std::int32_t ncol = 0;
  std::int64_t stride = 0;
  std::vector<std::int32_t> nslot;                // per row
  std::vector<std::vector<std::uint32_t>> codes;  // per row: codes[c + stride*slot]
  std::vector<const std::int16_t*> heights;       // per row
  std::int64_t subpoints = 0;
};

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
        sin_lon[e][i - ilo] = std::sin(rlm);
        cos_lon[e][i - ilo] = std::cos(rlm);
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
            2 - prep::trunc_i32(2.0f * (1.0f - std::cos(tslat * prep::kDtr)));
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
    }
    return c;
  }();
  return *sc;
}

void clear(prep::BoxSums& sums) {
  std::fill(sums.ndb.span().begin(), sums.ndb.span().end(), 0);
  std::fill(sums.hsb.span().begin(), sums.hsb.span().end(), 0.0f);
  std::fill(sums.ndsb.span().begin(), sums.ndsb.span().end(), 0);
  std::fill(sums.hssb.span().begin(), sums.hssb.span().end(), 0.0f);
}

void add_rows(const SumsCase& c, prep::RowSums& rows, prep::BoxSums& sums) {
  for (std::size_t r = 0; r < c.codes.size(); ++r) {
    const prep::RowVisit v{c.codes[r].data(), c.stride, c.nslot[r], c.heights[r]};
    rows.add(v, c.ncol, sums);
  }
}

// The rows subpoint by subpoint, for the check of the result.
void add_rows_one_by_one(const SumsCase& c, const std::int64_t quadrant[16], prep::BoxSums& sums) {
  for (std::size_t r = 0; r < c.codes.size(); ++r) {
    for (std::int32_t col = 0; col < c.ncol; ++col) {
      const float h = static_cast<float>(c.heights[r][col]);
      for (std::int32_t slot = 0; slot < c.nslot[r]; ++slot) {
        const std::uint32_t code = c.codes[r][col + c.stride * slot];
        if (code >= prep::kBadBox) continue;
        const std::int64_t q = (code >> 4) + quadrant[code & 15u];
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
    clear(sums);
    state.ResumeTiming();
    add_rows(c, rows, sums);
    benchmark::DoNotOptimize(sums.ndb.data());
  }
  // The sums of the last pass against the subpoints one by one.
  std::int64_t quadrant[16];
  for (std::int32_t sub = 0; sub < 16; ++sub) {
    quadrant[sub] = std::int64_t{imjm} * (prep::kMsq[(sub % 4) / 2][(sub / 4) / 2] - 1);
  }
  prep::BoxSums plain;
  prep::create_box_arrays(imjm, plain);
  add_rows_one_by_one(c, quadrant, plain);
  const bool same = same_bits(sums.ndb, plain.ndb) && same_bits(sums.hsb, plain.hsb) &&
                    same_bits(sums.ndsb, plain.ndsb) && same_bits(sums.hssb, plain.hssb);
  if (!same) state.SkipWithError("the row sums differ from the one-by-one sums");
  state.counters["identical"] = same ? 1 : 0;
  state.counters["ns_per_subpoint"] = benchmark::Counter(
      static_cast<double>(c.subpoints) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RowSums)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace bench
