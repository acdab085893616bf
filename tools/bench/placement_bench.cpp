// Placement: ns per subpoint of place_tile over a tile that lies wholly
// inside the grid window.
#include "placement_bench.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "bench_data.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/topo/terrain/placement.hpp"
#include "prep/topo/terrain/tiles.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {

namespace {

// Subpoints that place_tile visits: rows of the window band, the tile's
// columns, two sub-rows of one or two sub-columns each.
std::int64_t visited_subpoints(const prep::CurrentTile& t, const prep::GridWindow& w) {
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  const float rtsubh = r30sh / 2.0f;
  std::int64_t n = 0;
  for (std::int32_t nrrd = 1; nrrd <= t.nlat; ++nrrd) {
    const float tlat = t.alt0d - prep::real(2 * nrrd - 1) * r30sh;
    if (tlat > w.apmx || tlat < w.apmn) continue;
    for (std::int32_t j = 1; j <= 2; ++j) {
      const float tslat = tlat + prep::real(2 * j - 2) * rtsubh;
      const std::int32_t ntsubi = 2 - prep::trunc_i32(2.0f * (1.0f - std::cos(tslat * prep::kDtr)));
      n += std::int64_t{ntsubi} * (t.nlo2 - t.nlo1 + 1);
    }
  }
  return n;
}

}  // namespace

PlacementCase& placement_case() {
  static PlacementCase* c = [] {
    auto* pc = new PlacementCase;
    const fs::path tile = full_tile(kPlacementTile);
    load_configuration(data_dir() / "placement", placement_settings());
    const prep::GridConst& g = prep::grid_const;
    const prep::ModelGrids& m = prep::model_grids;
    prep::grid_const.ctph0 = std::cos(m.tph0d * prep::kDtr);
    prep::grid_const.stph0 = std::sin(m.tph0d * prep::kDtr);
    prep::GridWindow& w = pc->win;
    prep::corners(g.im, g.jm, g.imjm, m.tph0d, m.tlm0d, m.dlmd, m.dphd, w.apmn, w.almn, w.apmx,
                  w.almx);
    pc->iht.acquire(6001, 6001);
    std::FILE* f = std::fopen(tile.string().c_str(), "rb");
    prep::read_tile_text(f, tile.string(), 6001, 6001, pc->iht.data());
    std::fclose(f);
    for (std::int16_t& h : pc->iht.span()) h = h < 0 ? std::int16_t{0} : h;
    const float awlo = static_cast<float>(kPlacementTile.west());
    const float south = static_cast<float>(kPlacementTile.south());
    const prep::TileColumns cols = prep::tile_columns(awlo, awlo + 5.0f, 6001, w);
    pc->tile = {awlo, south + 5.0f, 6001, cols.nlo1, cols.nlo2};
    pc->subpoints = visited_subpoints(pc->tile, w);
    std::fprintf(stderr,
                 "bench: placement grid window %.4f..%.4f N, %.4f..%.4f E; tile %d..%d N, "
                 "%d..%d E; columns %d..%d; %lld subpoints\n",
                 w.apmn, w.apmx, w.almn, w.almx, kPlacementTile.south(), kPlacementTile.south() + 5,
                 kPlacementTile.west(), kPlacementTile.west() + 5, cols.nlo1, cols.nlo2,
                 static_cast<long long>(pc->subpoints));
    return pc;
  }();
  return *c;
}

namespace {

void BM_PlaceTile(benchmark::State& state) {
  PlacementCase& c = placement_case();
  prep::BoxSums sums;
  for (auto _ : state) {
    state.PauseTiming();
    prep::create_box_arrays(prep::grid_const.imjm, sums);
    state.ResumeTiming();
    prep::place_tile(c.iht, c.tile, c.win, sums);
    benchmark::DoNotOptimize(sums.ndb.data());
  }
  state.counters["ns_per_subpoint"] = benchmark::Counter(
      static_cast<double>(c.subpoints) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["subpoints"] = static_cast<double>(c.subpoints);
}

BENCHMARK(BM_PlaceTile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace bench
