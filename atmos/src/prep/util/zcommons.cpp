/*
 * Loads the run's configuration into program-wide records and derives the grid geometry from it.
 * The key tables tie namelist keys to the fields that receive them, so the derivation has to
 * follow the group reads. A failed read throws RunEnd through config_failure. Grid ranges are not
 * checked here: im or jm can still be 0, negative or huge.
 */
#include "prep/util/zcommons.hpp"

#include <array>
#include <cmath>

#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/namelist.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/run_end.hpp"

namespace prep {

ModelGrids model_grids;
GridConst grid_const;
Surface surface;
InitDiag init_diag;
DrimNml drim_nml;

void reset_shared_records() {
  // Assigning a fresh record also drops the elements held in the init_in map.
  model_grids = ModelGrids{};
  grid_const = GridConst{};
  surface = Surface{};
  init_diag = InitDiag{};
  drim_nml = DrimNml{};
}

namespace {

// Ends the run with the one-line message of a failed configuration read.
[[noreturn]] void config_failure(const char* message) {
  failure_stop(log_print_text({message}));
}

// The group model_grids: 20 keys; im and jm go to grid_const.
std::array<GroupKey, 20> model_grids_keys() {
  ModelGrids& m = model_grids;
  // init_in is a sparse map, so its key carries a function rather than one address: operator[]
  // creates the zero-filled text when an index is first used.
  GroupKey init_in{"init_in", KeyType::text, kInitInElements, 256,
                   [](std::int32_t i) -> void* { return model_grids.init_in[i].c.data(); }};
  return {group_key("tlm0d", m.tlm0d),     group_key("tph0d", m.tph0d),
          group_key("im", grid_const.im),  group_key("jm", grid_const.jm),
          group_key("lm", m.lm),           group_key("ptinp", m.ptinp),
          group_key("dlmd", m.dlmd),       group_key("dphd", m.dphd),
          group_key("dt", m.dt),           group_key("idtad", m.idtad),
          group_key("imonth", m.imonth),   group_key("idate", m.idate),
          group_key("iyear", m.iyear),     group_key("istrtim", m.istrtim),
          group_key("nsoil", m.nsoil),     group_key("ninit", m.ninit),
          group_key("tboco", m.tboco),     init_in,
          group_key("init_gdsdir", m.init_gdsdir), group_key("init_out", m.init_out)};
}

// The group sfc_init: 8 keys into surface, init_diag and model_grids.
std::array<GroupKey, 8> sfc_init_keys() {
  Surface& s = surface;
  return {group_key("topo_in", s.topo_in),   group_key("topo_out", s.topo_out),
          group_key("seares", s.seares),     group_key("fraclk", s.fraclk),
          group_key("gribsoil", s.gribsoil), group_key("sigma", init_diag.sigma),
          group_key("rean", model_grids.rean), group_key("rean_sfc", model_grids.rean_sfc)};
}

// The grid constants derived from im, jm, lm and the grid placement.
void derive_grid_constants() {
  GridConst& g = grid_const;
  const std::int32_t im = g.im, jm = g.jm;
  // Plain signed overflow would be undefined, and an im and jm of 100000 do pass through here,
  // since such grids are refused only after the start-up report.
  g.imt = wrap_sub(wrap_mul(2, im), 1);
  g.jmt = wrap_add(jm / 2, 1);
  // Odd rows hold im H points and the jm / 2 even rows one fewer: 11 x 11 gives 121 - 5 = 116.
  g.imjm = wrap_sub(wrap_mul(im, jm), jm / 2);
  g.imjm1 = wrap_sub(g.imjm, 1);
  g.im1 = wrap_sub(im, 1);
  g.im2 = wrap_sub(im, 2);
  g.jm1 = wrap_sub(jm, 1);
  g.jm2 = wrap_sub(jm, 2);
  g.jm3 = wrap_sub(jm, 3);
  g.jm4 = wrap_sub(jm, 4);
  g.jm5 = wrap_sub(jm, 5);
  g.imm1 = wrap_sub(wrap_mul(2, im), 2);
  g.imm3 = wrap_sub(wrap_mul(2, im), 4);
  g.imm5 = wrap_sub(wrap_mul(2, im), 6);
  g.jmm1 = jm / 2;
  g.jmm2 = wrap_sub(jm / 2, 1);
  g.kb = wrap_sub(wrap_add(wrap_mul(2, im), jm), 3);
  // Equals kb for odd jm, and is one more for even jm: with im = 11, jm = 11 gives 30 for both, jm
  // = 10 gives kb 29 and lb 30.
  g.lb = wrap_sub(wrap_add(wrap_mul(2, im), wrap_mul(2, jm / 2)), 2);
  g.lmp1 = wrap_add(model_grids.lm, 1);
  g.jam = wrap_sub(wrap_mul(2, jm), 14);

  ModelGrids& m = model_grids;
  // dlmd is half the spacing of H points in a row, so nothing is halved here, unlike sbd: im = jm
  // = 11 with steps of 0.02 gives wbd -0.2 and sbd -0.1.
  m.wbd = -(real(wrap_sub(im, 1)) * m.dlmd);
  m.sbd = (real(wrap_sub(jm, 1)) / -2.0f) * m.dphd;
  const float tph0 = m.tph0d / 57.29578f;
  g.ctph0 = cos32(tph0);
  g.stph0 = sin32(tph0);
}

}  // namespace

void zov_commons() {
  ConfigFile zovin;
  if (!zovin.open("ZOVIN")) config_failure("ZOVIN namelist not found.");
  const auto grid_keys = model_grids_keys();
  if (!zovin.read_group("model_grids", grid_keys)) {
    config_failure("Error reading namelist - model_grids");
  }
  const auto surface_keys = sfc_init_keys();
  if (!zovin.read_group("sfc_init", surface_keys)) config_failure("Error reading namelist - surface");
  zovin.close();

  ModelGrids& m = model_grids;
  const GridConst& g = grid_const;
  // The first of the ninit times is hour 0, so ninit = 3 with tboco = 6 gives 12 hours.
  m.nhour = trunc_i32(real(wrap_sub(m.ninit, 1)) * m.tboco);
  log_print({"initializing for a model run of length: ", m.nhour, "hours"});

  // Must precede the report, which prints imt, jmt and imjm through g.
  derive_grid_constants();
  log_print({" "});
  log_print({"ZOV grid parameters:"});
  log_print({"   im   =", g.im, " jm  =", g.jm});
  log_print({"   imt  =", g.imt, " jmt =", g.jmt});
  log_print({"   imjm =", g.imjm});
  log_print({" "});
  log_print({"soil levels  in zcommons ", m.nsoil});
  log_print({" centered at ", m.tph0d, m.tlm0d});
  log_print({"seares in zov_commons: ", surface.seares});

  ConfigFile drim;
  // By now the report is logged, so a failure here adds its line after it; a file that cannot be
  // opened and a bad group give the same message.
  if (!drim.open("DRIM.nml")) config_failure("Error reading namelist - drim");
  const std::array<GroupKey, 2> drim_keys = {group_key("drim", drim_nml.drim),
                                             group_key("ldrim", drim_nml.ldrim)};
  if (!drim.read_group("drim_nml", drim_keys)) config_failure("Error reading namelist - drim");
  drim.close();
}

}  // namespace prep
