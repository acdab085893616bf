// The terrain run: 31 steps in a fixed order, each a routine below (or a call
// of the unit that owns the step), on the arrays of one TerrainRun.
//
// Array lifetimes: every array is acquired in the step that first needs it
// and released right after the step named at its member; those marked "held"
// live to the end of the run.
#include "prep/topo/terrain/mainprog.hpp"

#include <cmath>
#include <cstdint>

#include "prep/topo/geometry.hpp"
#include "prep/topo/seamask/get_sea.hpp"
#include "prep/topo/seamask/get_sea3.hpp"
#include "prep/topo/terrain/box_heights.hpp"
#include "prep/topo/terrain/placement.hpp"
#include "prep/topo/terrain/result_files.hpp"
#include "prep/topo/terrain/roughness.hpp"
#include "prep/topo/terrain/statistics.hpp"
#include "prep/topo/terrain/subbox_field.hpp"
#include "prep/topo/terrain/tiles.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/record_file.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {

void boundary_frame(std::int32_t im, std::int32_t jm, std::int32_t imjm, Array<std::int32_t>& khli,
                    Array<std::int32_t>& khhi, Array<float>& hbm2) {
  for (std::int32_t j = 1; j <= jm; ++j) {
    khli(j) = im * (j - 1) - (j - 1) / 2 + 2;
    khhi(j) = im * j - j / 2 - 1;
  }
  hbm2.acquire(imjm);
  for (std::int32_t j = 3; j <= jm - 2; ++j) {
    for (std::int32_t k = khli(j); k <= khhi(j); ++k) hbm2(k) = 1.0f;
  }
}

MaskBuilder mask_builder_for(float seares) {
  using Kind = MaskBuilder::Kind;
  if (seares == 2.0f) return {Kind::gridded_file, 4501, 2101};
  if (seares == 4.0f) return {Kind::gridded_file, 5400, 2700};
  if (seares == 8.0f) return {Kind::gridded_file, 2700, 1350};
  if (seares == 3.0f) return {Kind::tile_mosaic, 0, 0};
  return {};
}

void boundary_frame_mask_rule(const CompactIndex& ci, const Array<float>& hbm2, bool sigma,
                              Array<float>& smk) {
  if (sigma) return;
  // hbm2 and smk are exactly 0.0 or 1.0: water where hbm2 is 0, unchanged
  // where it is 1.
  for (std::int32_t k = ci.khl22; k <= ci.khh22; ++k) smk(k) = 1.0f + hbm2(k) * (smk(k) - 1.0f);
}

namespace {

struct TerrainRun {
  Array<std::int32_t> khli, khhi, ioffw, ioffe;  // jm each, step 1, held
  CompactIndex ci;                               // step 5
  GridWindow win;                                // step 6
  TileTable table;                               // step 7: ctile held; tfn, tfx, tln, tlx after 11
  Array<std::int16_t> iht;                       // 6001 x 6001, step 7, after 11
  Array<float> hbm2;                             // imjm, step 9, after 26
  BoxSums sums;                                  // step 10: ndb, hsb after 21; ndsb, hssb after 27
  SourceHistograms hist;                         // step 14, held
  Array<std::int32_t> isorc;                     // imjm, step 14, after 26
  Array<float> glat, glon;                       // imjm, step 15, after 23
  Array<float> hgtk, smk;                        // imjm, step 17, after 29
  MaskBuilder mask;                              // step 18
  Array<float> agtk;                             // imjm, step 21, held
  RoughnessConstants rc{};                       // step 24
  ObstacleCounts counts;                         // step 25, after 27
  RoughnessFields fields;                        // zha, zas, z0eff: step 26, after 28
  RecordFile zeff;                               // step 28, open until the stop closes it
  Array<float> hgt, sm;                          // im x jm, step 29, after 31
};

// Step 1: sized by jm as the first configuration read left it.
void create_row_arrays(TerrainRun& r) {
  const std::int32_t jm = grid_const.jm;
  r.khli.acquire(jm);
  r.khhi.acquire(jm);
  r.ioffw.acquire(jm);
  r.ioffe.acquire(jm);
}

// Step 3, line D1.
void log_configuration_read() {
  log_print({"back from zov_commons", surface.seares});
}

// Step 4: the centre latitude's cosine and sine with the factor 0.01745329,
// in place of those of the configuration read (which divides by 57.29578).
void store_centre_latitude() {
  const float tph0 = model_grids.tph0d * kDtr;
  grid_const.ctph0 = cos32(tph0);
  grid_const.stph0 = sin32(tph0);
}

// Step 5.
void set_compact_index(TerrainRun& r) {
  r.ci = CompactIndex::make(grid_const.im, grid_const.imjm);
}

// Step 6: lines D2 to D5.
void grid_window(TerrainRun& r) {
  const GridConst& g = grid_const;
  const ModelGrids& m = model_grids;
  GridWindow& w = r.win;
  corners(g.im, g.jm, g.imjm, m.tph0d, m.tlm0d, m.dlmd, m.dphd, w.apmn, w.almn, w.apmx, w.almx);
  log_print({"ZOV grid window:"});
  log_print({"   Northwest =", w.apmx, w.almn});
  log_print({"   Southeast =", w.apmn, w.almx});
  log_print({""});
}

// Step 8, line D6.
void log_boundaries() {
  log_print({"wbd, sbd ", model_grids.wbd, model_grids.sbd});
}

// Step 11: each table entry in order; a selected tile is read (or filled with
// 0) and its subpoints placed before the next entry is taken.
void tile_loop(TerrainRun& r) {
  CurrentTile tile;
  for (std::int32_t n = 1; n <= r.table.ntiles; ++n) {
    if (load_tile(r.table, n, r.win, surface.topo_in.view(), r.iht, tile)) {
      place_tile(r.iht, tile, r.win, r.sums);
    }
  }
}

// Step 13, lines D7 to D9. 17 is the number of subbox-fill classes (0 to 16).
void log_reading_done() {
  log_print({"done reading data?"});
  log_print({"nssbsp= ", std::int32_t{17}});
  log_print({"imjm= ", grid_const.imjm});
}

// Step 18, line D10 and the stop for a value that selects no builder; seares
// is looked at here only, after every tile has been read.
void choose_mask_builder(TerrainRun& r) {
  r.mask = mask_builder_for(surface.seares);
  if (r.mask.kind == MaskBuilder::Kind::none) {
    failure_stop(log_print_text({"BAD VALUE FOR SEARES!!!!!! ", surface.seares}));
  }
}

// Step 19.
void build_mask(TerrainRun& r) {
  if (r.mask.kind == MaskBuilder::Kind::gridded_file) {
    get_sea(r.smk, r.mask.idim, r.mask.jdim);
  } else {
    get_sea3(r.smk);
  }
}

// Step 20, line D11.
void frame_mask_rule(TerrainRun& r) {
  boundary_frame_mask_rule(r.ci, r.hbm2, init_diag.sigma, r.smk);
  log_print({"sea mask  "});
}

// Step 21: the unit releases hsb and ndb; releasing an array twice is harmless.
void mean_box_heights(TerrainRun& r) {
  mean_box_height(r.sums, r.agtk);
  r.sums.hsb.release();
  r.sums.ndb.release();
}

// Step 23.
void subbox_heights(TerrainRun& r) {
  subbox_height_field(r.sums, r.glat, r.glon);
  r.glat.release();
  r.glon.release();
}

// Step 26.
void roughness(TerrainRun& r) {
  effective_roughness(r.sums.hssb, r.hbm2, r.isorc, r.smk, r.ci, r.rc, r.counts, r.fields);
  r.isorc.release();
  r.hbm2.release();
}

// Step 27.
void report_obstacles(TerrainRun& r) {
  obstacle_report(r.counts);
  r.counts.kndir.release();
  r.counts.kldir.release();
  r.counts.kwdir.release();
  r.sums.hssb.release();
  r.sums.ndsb.release();
}

// Step 28: "ZEFF" stays open in the run state; the stop closes it.
void roughness_file(TerrainRun& r) {
  write_roughness_file(r.fields.z0eff, r.zeff);
  r.fields.z0eff.release();
  r.fields.zha.release();
  r.fields.zas.release();
}

// Step 29.
void height_and_mask_layout(TerrainRun& r) {
  convert_and_sample(r.hgtk, r.smk, r.hgt, r.sm);
  r.smk.release();
  r.hgtk.release();
}

// Step 31, ending with the normal stop.
[[noreturn]] void terrain_file(TerrainRun& r) {
  write_terrain_file(r.hgt, r.sm, surface.topo_out.view());
  r.hgt.release();
  r.sm.release();
  stop();
}

}  // namespace

void mainprog() {
  TerrainRun r;
  const GridConst& g = grid_const;

  create_row_arrays(r);      // 1
  zov_commons();             // 2: the start-up report again
  log_configuration_read();  // 3
  store_centre_latitude();   // 4
  set_compact_index(r);      // 5
  grid_window(r);            // 6

  build_tile_table(r.win, r.table, r.iht);                     // 7
  log_boundaries();                                            // 8
  boundary_frame(g.im, g.jm, g.imjm, r.khli, r.khhi, r.hbm2);  // 9
  create_box_arrays(g.imjm, r.sums);                           // 10
  tile_loop(r);                                                // 11
  release_tile_arrays(r.table, r.iht);                         // 12
  log_reading_done();                                          // 13

  source_statistics(r.sums, g.imjm, r.isorc, r.hist);                     // 14
  generator_geography(r.glat, r.glon);                                    // 15
  quadrant_means(r.sums);                                                 // 16
  box_height_loop(r.sums, r.hbm2, r.ci, init_diag.sigma, r.hgtk, r.smk);  // 17
  choose_mask_builder(r);                                                 // 18
  build_mask(r);                                                          // 19
  frame_mask_rule(r);                                                     // 20

  mean_box_heights(r);                                    // 21
  valley_test(r.agtk, r.smk, r.ci, r.hgtk);               // 22
  subbox_heights(r);                                      // 23
  r.rc = roughness_constants();                           // 24
  obstacle_report_setup(r.counts);                        // 25
  roughness(r);                                           // 26
  report_obstacles(r);                                    // 27
  roughness_file(r);                                      // 28
  height_and_mask_layout(r);                              // 29
  elevated_water_cleanup(r.hgt, r.sm, r.ioffw, r.ioffe);  // 30
  terrain_file(r);                                        // 31
}

}  // namespace prep
