// The shared records of the run and the configuration reader zov_commons.
//
// Each record is a single program-wide instance that lives for the whole run
// and is zero before the configuration is read (texts all zero bytes).
#pragma once

#include <cstdint>
#include <map>

#include "prep/util/text.hpp"

namespace prep {

using Text256 = Text<256>;

struct ModelGrids {
  float tlm0d = 0;  // geographic longitude of the grid centre, degrees east
  float tph0d = 0;  // geographic latitude of the grid centre, degrees
  float wbd = 0;    // rotated longitude of the first H point of odd rows, degrees
  float sbd = 0;    // rotated latitude of row 1, degrees
  float dlmd = 0;   // rotated-longitude step from an H point to the next V point, degrees
  float dphd = 0;   // rotated-latitude step between rows, degrees
  std::int32_t lm = 0;
  float ptinp = 0;
  float dt = 0;
  std::int32_t idtad = 0;
  std::int32_t imonth = 0;
  std::int32_t idate = 0;
  std::int32_t iyear = 0;
  std::int32_t istrtim = 0;
  std::int32_t nsoil = 0;
  std::int32_t ninit = 0;
  // 100000 texts, stored and never read: only the elements a group assigns
  // are held; every other element is all zero bytes.
  std::map<std::int32_t, Text256> init_in;
  Text256 rean_sfc;
  bool rean = false;
  Text256 init_gdsdir;
  Text256 init_out;
  float tboco = 0;
  std::int32_t nhour = 0;
};

inline constexpr std::int32_t kInitInElements = 100000;

struct GridConst {
  float ctph0 = 0;
  float stph0 = 0;
  std::int32_t im = 0;
  std::int32_t jm = 0;
  std::int32_t imt = 0;
  std::int32_t jmt = 0;
  std::int32_t imjm = 0;
  std::int32_t imjm1 = 0;
  std::int32_t im1 = 0;
  std::int32_t im2 = 0;
  std::int32_t jm1 = 0, jm2 = 0, jm3 = 0, jm4 = 0, jm5 = 0;
  std::int32_t imm1 = 0;
  std::int32_t imm3 = 0;
  std::int32_t imm5 = 0;
  std::int32_t jmm1 = 0;
  std::int32_t jmm2 = 0;
  std::int32_t kb = 0;
  std::int32_t lb = 0;
  std::int32_t lmp1 = 0;
  std::int32_t jam = 0;
};

struct Surface {
  Text256 topo_in;   // prefix of the terrain tile paths, up to its first blank
  Text256 topo_out;  // path of the terrain file
  bool soili = false;
  Text256 soil_in;
  Text256 soil_out;
  bool vegi = false;
  Text256 veg_in;
  Text256 veg_out;
  bool surfi = false;
  bool climsst = false;
  bool surft = false;
  bool surfw = false;
  bool gribsoil = false;
  float seares = 0;  // choice of the land-sea mask data: 2, 4, 8 or 3
  float fraclk = 0;  // land-fraction threshold of the mask builders
};

struct InitDiag {
  bool sigma = false;
};

struct DrimNml {
  float drim = 0;
  bool ldrim = false;
};

extern ModelGrids model_grids;
extern GridConst grid_const;
extern Surface surface;
extern InitDiag init_diag;
extern DrimNml drim_nml;

// Back to the state before the first configuration read (tests).
void reset_shared_records();

// Reads "ZOVIN" (groups model_grids and sfc_init) and "DRIM.nml" (group
// drim_nml) from the working directory into the shared records, derives the
// grid constants and writes the start-up report. Ends the run on failure.
void zov_commons();

}  // namespace prep
