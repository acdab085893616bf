// Placement: ns per subpoint of place_tile over a tile that lies wholly
// inside the grid window.
#include "placement_bench.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "bench_data.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/topo/terrain/placement.hpp"
#include "prep/topo/terrain/row_segments.hpp"
#include "prep/topo/terrain/subpoint_codes.hpp"
#include "prep/topo/terrain/tiles.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {

namespace {

// Subpoints that place_tile visits: rows of the window band, the tile's
// columns, two sub-rows of one or two sub-columns each.
std::int64_t visited_subpoints(const prep::CurrentTile& t, const prep::GridWindow& w) {
  // Half of the 1/1200 degree step between heights, that is 1/2400 degree. Row and column
  // positions are odd multiples of it, counted from the tile's northern and western edges.
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  const float rtsubh = r30sh / 2.0f;
  std::int64_t n = 0;
  for (std::int32_t nrrd = 1; nrrd <= t.nlat; ++nrrd) {
    const float tlat = t.alt0d - prep::real(2 * nrrd - 1) * r30sh;
    if (tlat > w.apmx || tlat < w.apmn) continue;
    for (std::int32_t j = 1; j <= 2; ++j) {
      const float tslat = tlat + prep::real(2 * j - 2) * rtsubh;
      // Two sub-columns are used while the cosine of the latitude is above 0.5, and one beyond
      // about 60 degrees. At 42 degrees 2 * (1 - 0.743) = 0.51 truncates to 0 and leaves 2; at 65
      // degrees 1.15 truncates to 1 and leaves 1.
      const std::int32_t ntsubi = 2 - prep::trunc_i32(2.0f * (1.0f - prep::cos32(tslat * prep::kDtr)));
      // Both column bounds are inclusive. A full 6001 x 6001 tile with two sub-columns everywhere
      // comes to 4 * 6001 * 6001 = 144,048,004 visits.
      n += std::int64_t{ntsubi} * (t.nlo2 - t.nlo1 + 1);
    }
  }
  return n;
}

}  // namespace

PlacementCase& placement_case() {
  // The lambda runs on the first call only, and later calls return the same object. It is never
  // deleted, so references to it stay valid until the process ends. Callers may change neither the
  // case nor the shared records without affecting the benchmarks that follow.
  static PlacementCase* c = [] {
    auto* pc = new PlacementCase;
    const fs::path tile = full_tile(kPlacementTile);
    // This fills the shared records that g and m refer to, so it must come before anything is read
    // through them.
    load_configuration(data_dir() / "placement", placement_settings());
    const prep::GridConst& g = prep::grid_const;
    const prep::ModelGrids& m = prep::model_grids;
    // The sine and cosine of the centre latitude come from the project's own functions. They are
    // stored after the load, which fills the same record, and before any pqk_setup takes its
    // constants from it.
    prep::grid_const.ctph0 = prep::cos32(m.tph0d * prep::kDtr);
    prep::grid_const.stph0 = prep::sin32(m.tph0d * prep::kDtr);
    prep::GridWindow& w = pc->win;
    // The four results come back as minimum latitude, minimum longitude, maximum latitude, maximum
    // longitude.
    prep::corners(g.im, g.jm, g.imjm, m.tph0d, m.tlm0d, m.dlmd, m.dphd, w.apmn, w.almn, w.apmx,
                  w.almx);
    // The first index is the column and the second the row, as in iht(i, nrrd). At two bytes per
    // height the buffer takes about 72 MB.
    pc->iht.acquire(6001, 6001);
    std::FILE* f = std::fopen(tile.string().c_str(), "rb");
    prep::read_tile_text(f, tile.string(), 6001, 6001, pc->iht.data());
    std::fclose(f);
    for (std::int16_t& h : pc->iht.span()) h = h < 0 ? std::int16_t{0} : h;
    const float awlo = static_cast<float>(kPlacementTile.west());
    const float south = static_cast<float>(kPlacementTile.south());
    // Yields the first and last of the 6001 columns to visit for this window, counted from 1.
    const prep::TileColumns cols = prep::tile_columns(awlo, awlo + 5.0f, 6001, w);
    // The latitude stored is the northern edge, because rows count southward: with 45 N, row 1
    // lies at 45 - 1/2400 degree.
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
    // Placement adds to the sums, so every iteration needs new arrays. Creating them is kept out
    // of the measured time.
    state.PauseTiming();
    prep::create_box_arrays(prep::grid_const.imjm, sums);
    state.ResumeTiming();
    prep::place_tile(c.iht, c.tile, c.win, sums);
    benchmark::DoNotOptimize(sums.ndb.data());
  }
  // The rate flag multiplies the value by the iterations and divides by the time, and the invert
  // flag takes the reciprocal. With the factor 1e-9 the result is nanoseconds per subpoint: 144
  // million subpoints in 0.288 s give 0.144 / 0.288 = 0.5, inverted 2 ns.
  state.counters["ns_per_subpoint"] = benchmark::Counter(
      static_cast<double>(c.subpoints) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["subpoints"] = static_cast<double>(c.subpoints);
}

// The straightforward placement: pqk_new for every subpoint, in the visiting
// order, with nothing hoisted.
void straightforward_place_tile(const prep::Array<std::int16_t>& iht, const prep::CurrentTile& t,
                                const prep::GridWindow& w, prep::BoxSums& sums) {
  const float r30sh = 1.0f / 1200.0f * 0.5f;
  const float rtsubh = r30sh / 2.0f;
  // Maps the half of the box in p (first index) and in q (second index) to the quarter's number.
  // Low p with low q is quarter 4, and high p with low q is quarter 1.
  const std::int32_t msq[2][2] = {{4, 2}, {1, 3}};
  for (std::int32_t nrrd = 1; nrrd <= t.nlat; ++nrrd) {
    const float tlat = t.alt0d - prep::real(2 * nrrd - 1) * r30sh;
    if (tlat > w.apmx || tlat < w.apmn) continue;
    for (std::int32_t i = t.nlo1; i <= t.nlo2; ++i) {
      const float tlon = t.awlo + prep::real(2 * i - 1) * r30sh;
      const float height = static_cast<float>(iht(i, nrrd));
      for (std::int32_t jtsubh = 1; jtsubh <= 2; ++jtsubh) {
        const float tslat = tlat + prep::real(2 * jtsubh - 2) * rtsubh;
        const std::int32_t ntsubi =
            2 - prep::trunc_i32(2.0f * (1.0f - prep::cos32(tslat * prep::kDtr)));
        const float rtsubi = r30sh / prep::real(ntsubi);
        for (std::int32_t itsubi = 1; itsubi <= ntsubi; ++itsubi) {
          // The offset is added in degrees and the sum is then converted to radians. Converting
          // the parts first could round differently and move a subpoint across a box edge, which
          // would break the bitwise comparison.
          float alm = tlon + prep::real(2 * itsubi - ntsubi) * rtsubi;
          float aph = tslat;
          alm = alm * prep::kDtr;
          aph = aph * prep::kDtr;
          bool inside = false;
          float p = 0, q = 0;
          std::int32_t k = 0;
          prep::pqk_new(alm, aph, inside, p, q, k);
          if (!inside) continue;
          // Subbox indices count from 1. For p = 0.6 and q = 0.3 they are 3 and 2, and the quarter
          // is msq[1][0] = 1. Both p and q must be below 1 here, or the table would be indexed
          // past its end.
          const std::int32_t issb = prep::trunc_i32(4.0f * p) + 1;
          const std::int32_t jssb = prep::trunc_i32(4.0f * q) + 1;
          const std::int32_t kqsb = msq[prep::trunc_i32(p + p)][prep::trunc_i32(q + q)];
          // Float sums depend on the order of the additions, so the loop nesting above is part of
          // the reference result and cannot be rearranged freely.
          sums.hsb(k, kqsb) = height + sums.hsb(k, kqsb);
          sums.ndb(k, kqsb) = sums.ndb(k, kqsb) + 1;
          sums.hssb(issb, jssb, k) = height + sums.hssb(issb, jssb, k);
          sums.ndsb(issb, jssb, k) = sums.ndsb(issb, jssb, k) + 1;
        }
      }
    }
  }
}

template <class T>
bool same_bits(const prep::Array<T>& a, const prep::Array<T>& b) {
  // The sizes are compared first so that memcmp stays within both arrays. Comparing bytes also
  // catches sums that differ only in the sign of zero.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// place_tile against the straightforward placement on 600 rows of the tile
// across its whole width: every count and sum must have the same bits.
void BM_PlaceTileMatchesStraightforward(benchmark::State& state) {
  PlacementCase& c = placement_case();
  prep::GridWindow band = c.win;
  // Only the latitudes of the window are narrowed. With the northern edge at 45 the band runs from
  // 43 down to 42.5, and half a degree at 1/1200 degree per row is 600 rows.
  band.apmx = c.tile.alt0d - 2.0f;
  band.apmn = band.apmx - 0.5f;
  bool same = true;
  for (auto _ : state) {
    // Both sets of sums start afresh in each iteration, otherwise the results of the previous one
    // would be added in.
    prep::BoxSums fast, plain;
    prep::create_box_arrays(prep::grid_const.imjm, fast);
    prep::create_box_arrays(prep::grid_const.imjm, plain);
    prep::place_tile(c.iht, c.tile, band, fast);
    straightforward_place_tile(c.iht, c.tile, band, plain);
    same = same_bits(fast.ndb, plain.ndb) && same_bits(fast.hsb, plain.hsb) &&
           same_bits(fast.ndsb, plain.ndsb) && same_bits(fast.hssb, plain.hssb);
  }
  // A mismatch marks this benchmark as failed in the output, and the other benchmarks still run.
  if (!same) state.SkipWithError("place_tile differs from the straightforward placement");
  state.counters["identical"] = same ? 1 : 0;
}

// One iteration is enough: the result is a yes or no answer, and `same` keeps only the last
// comparison.
BENCHMARK(BM_PlaceTileMatchesStraightforward)->Iterations(1)->Unit(benchmark::kMillisecond);
// Repeated, with the fastest repetition beside the mean and the median: on
// a machine shared with other work the fastest is the closest to the
// placement's own cost.
BENCHMARK(BM_PlaceTile)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(7)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                          // The vector holds one value per repetition, seven here, so it is not
                          // empty and the iterator can be dereferenced.
                          return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
}  // namespace bench

namespace bench {
namespace {

// The subpoint codes of one sub-row across the tile, by kernel: the part of
// the placement before the sums.
void BM_SubpointCodes(benchmark::State& state) {
  const auto kernel = static_cast<prep::CodeKernel>(state.range(0));
  const bool quick = state.range(1) != 0;
  // This must be tested before the kernel is called, since running instructions that the processor
  // lacks would end the whole process. After SkipWithError the function has to return by itself.
  if (!prep::code_kernel_available(kernel)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  // Called for its effect on the shared records, which pqk_setup reads next. The returned case is
  // not needed.
  placement_case();
  const prep::PqkSetup s = prep::pqk_setup(prep::model_grids, prep::grid_const);
  constexpr std::int32_t kN = 6016;
  std::vector<float> sinrlm(kN), cosrlm(kN);
  for (std::int32_t i = 0; i < kN; ++i) {
    // Longitudes start at 10 E, the tile's western edge, and advance by 1/1200 degree, taken
    // relative to the grid centre. The sines and cosines are prepared before the loop, so the
    // timing covers only the codes.
    const float rlm = (10.0f + static_cast<float>(i) / 1200.0f) * prep::kDtr - s.tlm0;
    sinrlm[i] = prep::sin32(rlm);
    cosrlm[i] = prep::cos32(rlm);
  }
  // The sub-row at 42.3 N lies within the tile's 40 to 45 degrees. Its rotation is fixed for the
  // whole benchmark and is not part of the measured time.
  const prep::SubRowRotation rot = prep::sub_row_rotation(s, 42.3f * prep::kDtr);
  std::vector<std::uint32_t> out(kN);
  prep::CodeScratch scratch;
  for (auto _ : state) {
    prep::subpoint_codes_with(kernel, quick, s, rot, sinrlm.data(), cosrlm.data(), kN,
                              prep::grid_const.imjm, out.data(), scratch);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_subpoint"] = benchmark::Counter(
      static_cast<double>(kN) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SubpointCodes)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"avx2", "quick"})
    ->Unit(benchmark::kMicrosecond);

// The same sub-row placed by the straight lines of its segments, and the
// share of its subpoints that the lines leave to the full computation.
void BM_SubpointCodesAlong(benchmark::State& state) {
  const auto kernel = static_cast<prep::CodeKernel>(state.range(0));
  if (!prep::code_kernel_available(kernel)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  placement_case();
  const prep::PqkSetup s = prep::pqk_setup(prep::model_grids, prep::grid_const);
  constexpr std::int32_t kN = 6001;
  prep::SubColumnTables table;
  table.acquire(kN);
  for (std::int32_t i = 0; i < kN; ++i) {
    // Gives the same positions as the placement with its column index shifted to start at 0: i = 0
    // lies 1/2400 degree east of 10 E. The eastern sub-column is another 1/2400 degree further on.
    const float tlon = 10.0f + static_cast<float>(2 * i + 1) / 2400.0f;
    table.of(prep::SubColumn::west).rlm.data()[i] = tlon * prep::kDtr - s.tlm0;
    table.of(prep::SubColumn::east).rlm.data()[i] = (tlon + 1.0f / 2400.0f) * prep::kDtr - s.tlm0;
  }
  // Has to follow the loop above, because it completes the tables from the rlm values written
  // there.
  prep::complete_sub_column_tables(table);
  const prep::SubRowRotation rot = prep::sub_row_rotation(s, 42.3f * prep::kDtr);
  // The size is taken from the table, not from kN, so the buffer matches whatever length acquire
  // gave the columns.
  std::vector<std::uint32_t> out(table.of(prep::SubColumn::west).rlm.size());
  prep::CodeScratch scratch;
  prep::PlanScratch plan;
  // A sub-row's plan serves both its sub-columns: one plan per two rows of
  // codes, as in the placement.
  for (auto _ : state) {
    const prep::RowPlan p = prep::plan_sub_row(s, rot, table, prep::grid_const.imjm, plan);
    for (const prep::SubColumn k : {prep::SubColumn::west, prep::SubColumn::east}) {
      prep::subpoint_codes_along_with(kernel, s, rot, table, p, k, prep::grid_const.imjm,
                                      out.data(), scratch, plan);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The plan made inside the loop is out of scope here, so it is built once more from the same
  // inputs, outside the timing, to fill the counters.
  const prep::RowPlan p = prep::plan_sub_row(s, rot, table, prep::grid_const.imjm, plan);
  std::int32_t interior = 0;
  for (std::int32_t j = 0; j < p.nseg; ++j)
    interior += p.seg[j].kind == prep::SegmentKind::interior;
  // Each iteration computes the codes of both sub-columns, hence 2 * kN subpoints. The time per
  // subpoint therefore includes a share of the plan.
  state.counters["ns_per_subpoint"] = benchmark::Counter(
      static_cast<double>(2 * kN) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["interior_segments"] = interior;
  state.counters["bound_quarters"] = p.thr4;
}

BENCHMARK(BM_SubpointCodesAlong)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
