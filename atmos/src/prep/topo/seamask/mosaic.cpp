#include "prep/topo/seamask/mosaic.hpp"

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "prep/topo/geometry.hpp"
#include "prep/util/files.hpp"
#include "prep/util/log.hpp"
#include "prep/util/namelist.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/record_file.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

// Margin of the mask window around the grid window, degrees (0x3DCCCCCD).
constexpr float kMargin = 0.1f;

// Tile values.
constexpr std::int32_t kTileLand = -1;
constexpr std::int32_t kTileWater = 1;

// Largest usable res: 360 res data columns fit a 32-bit integer.
constexpr std::int32_t kMaxRes = std::numeric_limits<std::int32_t>::max() / 360;

// Elements of land2d not yet written.
constexpr std::int32_t kUnwritten = -99;

// a / b rounded toward minus infinity (b > 0): the tile of a data column or
// row left of or above the tile grid's first one.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
  const std::int32_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Tile column of data column `col`, tile row of data row `row` (row >= 1).
std::int32_t tile_column(const MaskControl& c, std::int32_t col) {
  return floor_div(col - 1, c.npt) + 1;
}
std::int32_t tile_row(const MaskControl& c, std::int32_t row) {
  return (row - 1) / c.npt + 1;
}

// Path of a tile: froot without its trailing blanks, "/", the name and
// ".bin", blank-padded to 256 characters.
Text<256> tile_path(const MaskControl& c, std::int32_t iunit, std::int32_t junit) {
  std::string path(trim_trailing(c.froot.view()));
  path += '/';
  path += mask_tile_name(c, iunit, junit);
  path += ".bin";
  Text<256> fname;
  fname.assign(path);
  return fname;
}

// Loads the first records of the tiles of tile row `junit` into the columns
// of `landin_int`, one column per tile column isunit..iendunit. A missing
// tile is all water.
void load_tile_row(const MaskControl& c, const MaskWindow& w, std::int32_t junit,
                   Array<std::int32_t>& landin_int) {
  const std::size_t values = static_cast<std::size_t>(c.npt1) * static_cast<std::size_t>(c.npt1);
  log_print({"ISUNIT", w.isunit, w.iendunit});
  std::int32_t iuc = 0;
  for (std::int32_t iunit = w.isunit; iunit <= w.iendunit; ++iunit) {
    iuc = iuc + 1;
    // The unit number of the tile row, kept only for the log line.
    const std::int32_t kunit = junit + 100;
    const Text<256> fname = tile_path(c, iunit, junit);
    log_print({trim_trailing(fname.view())});
    const std::span<std::int32_t> column(&landin_int(1, iuc), values);
    if (file_exists(fname.view())) {
      RecordFile tile;
      tile.open_or_end(fname.view(), OpenMode::read_existing, "opening a mask tile");
      log_print({"opened unit,file ", kunit, fname});
      tile.read_record({column});
      log_print({"file was read, IUC=  ", iuc});
      tile.close();
    } else {
      for (std::int32_t& v : column) v = kTileWater;
      log_print({"file was filled, IUC=", iuc});
    }
  }
}

// The lines that say which land2d columns come from which side of the
// 180-degree meridian, for a window that crosses it.
void log_wrap(const MaskControl& c, const MaskWindow& w) {
  if (w.ist <= 0) {
    log_print({"LAND2D defined from : ", 1, 1 - w.ist});
    log_print({"2nd part defines: ", w.ilim - w.iend + 1, w.ilim});
  }
  if (w.iend > c.id2) {
    log_print({"LAND2D defined from : ", 1, c.id2 - w.ist + 1});
    log_print({"2nd part defines: ", c.id2 + 2 - w.ist, w.ilim});
  }
}

}  // namespace

MaskControl mask_control(const Text<256>& froot, float res) {
  MaskControl c;
  c.froot = froot;
  c.res = res;
  c.npt = trunc_i32(res);
  c.npt1 = c.npt + 1;
  c.ntilesize = 1;
  c.id2 = c.npt * 360 / c.ntilesize;
  c.dlat = 1.0f / real(c.npt);
  c.cshift = c.dlat / 2.0f;
  return c;
}

MaskControl read_mask_control() {
  constexpr std::string_view kOperation = "reading the mask control file";
  ConfigFile file;
  std::string why;
  if (!file.open(kMaskControlFile, &why)) io_error_end(kOperation, kMaskControlFile, why);

  // Neither key has a default: froot keeps its zero bytes and res its NaN
  // when the group leaves them out.
  Text<256> froot;
  float res = std::numeric_limits<float>::quiet_NaN();
  const GroupKey keys[] = {group_key("froot", froot), group_key("res", res)};
  if (!file.read_group("lsmkdata", keys)) {
    io_error_end(kOperation, kMaskControlFile,
                 "the group lsmkdata is missing or has no end marker");
  }
  file.close();
  if (froot.c[0] == '\0') io_error_end(kOperation, kMaskControlFile, "lsmkdata gives no froot");
  // At least one data point per degree, and few enough that the data
  // columns around the globe (360 res) are counted in 32 bits.
  if (!(res >= 1.0f && res < real(kMaxRes + 1))) {
    io_error_end(
        kOperation, kMaskControlFile,
        "lsmkdata gives no res from 1 to " + std::to_string(kMaxRes) + " data points per degree");
  }
  return mask_control(froot, res);
}

MaskWindow window_bounds(const MaskControl& c, float apmn, float almn, float apmx, float almx,
                         float dlmd, float dphd) {
  MaskWindow w;
  w.rnlat = apmx + kMargin;
  w.slat = apmn - kMargin;
  w.west = almn - kMargin;
  w.east = almx + kMargin;

  w.ist = trunc_i32(((w.west + 180.0f) - c.cshift) / c.dlat + 1.0f);
  w.iend = trunc_i32(((w.east + 180.0f) - c.cshift) / c.dlat + 1.0f);
  w.wtrue = (real(w.ist - 1) * c.dlat + c.cshift) - 180.0f;
  w.etrue = (real(w.iend - 1) * c.dlat + c.cshift) - 180.0f;

  w.jst = trunc_i32(1.0f - (w.rnlat - 60.0f) / c.dlat);
  w.jend = trunc_i32(1.0f - (w.slat - 60.0f) / c.dlat);
  w.rntrue = (60.0f - real(w.jst - 1) * c.dlat) - c.cshift;
  w.strue = (60.0f - real(w.jend - 1) * c.dlat) - c.cshift;

  w.ilim = w.iend - w.ist + 1;
  w.jlim = w.jend - w.jst + 1;

  w.isunit = tile_column(c, w.ist);
  w.iendunit = tile_column(c, w.iend);
  // The tile grid starts at data row 1; a window wholly north of 60 N has
  // no tile row at all.
  const std::int32_t first_row = w.jst < 1 ? 1 : w.jst;
  w.jsunit = tile_row(c, first_row);
  w.jendunit = w.jend < 1 ? w.jsunit - 1 : tile_row(c, w.jend);
  w.niunit = w.iendunit - w.isunit + 1;
  w.njunit = w.jendunit - w.jsunit + 1;

  // Division first, then the halving; the block spans at least 3 x 3 points.
  w.ilimit = trunc_i32((dlmd / c.dlat) * 0.5f);
  w.jlimit = trunc_i32((dphd / c.dlat) * 0.5f);
  if (w.ilimit < 1) w.ilimit = 1;
  if (w.jlimit < 1) w.jlimit = 1;
  return w;
}

MaskWindow mask_window(const MaskControl& c, float apmn, float almn, float apmx, float almx,
                       float dlmd, float dphd, Array<std::int32_t>& land2d) {
  const MaskWindow w = window_bounds(c, apmn, almn, apmx, almx, dlmd, dphd);
  log_print({"west= ", w.west});
  log_print({"east= ", w.east});
  log_print({"north= ", w.rnlat});
  log_print({"south= ", w.slat});
  log_print({"IST, IEND: ", w.ist, w.iend});
  log_print({"JST, JEND: ", w.jst, w.jend});
  log_print({"ILIM, JLIM: ", w.ilim, w.jlim});

  land2d.acquire(w.ilim, w.jlim);
  land2d.fill(kUnwritten);

  log_print({"true bounds: "});
  log_print({"N: ", w.rntrue});
  log_print({"W: ", w.wtrue});
  log_print({"S: ", w.strue});
  log_print({"E: ", w.etrue});
  log_print({"if possible, will go +/- ", w.ilimit, "in I and +/-", w.jlimit, "in J"});
  log_print({w.isunit, w.iendunit});
  log_print({w.jsunit, w.jendunit});
  return w;
}

MaskWindow mask_window(const MaskControl& c, const Array<float>& glatr, const Array<float>& glonr,
                       Array<std::int32_t>& land2d) {
  const GridConst& g = grid_const;
  const ModelGrids& m = model_grids;
  float apmn = 0.0f, almn = 0.0f, apmx = 0.0f, almx = 0.0f;
  corners(g.im, g.jm, g.imjm, m.tph0d, m.tlm0d, m.dlmd, m.dphd, apmn, almn, apmx, almx);
  log_print({glatr(g.im / 2, g.jm), glatr(1, 1), glonr(1, g.jm), glonr(g.im, g.jm), 57.29578f});
  return mask_window(c, apmn, almn, apmx, almx, m.dlmd, m.dphd, land2d);
}

std::string mask_tile_name(const MaskControl& c, std::int32_t iunit, std::int32_t junit) {
  // Tile columns around the globe; a column outside them names its tile
  // taken around the globe.
  const std::int32_t around = 360 / c.ntilesize;
  std::int32_t column = (iunit - 1) % around;
  if (column < 0) column += around;
  const std::int32_t lon = c.ntilesize * column - 180;
  const std::int32_t lat = 60 - c.ntilesize * junit;
  static const LogLayout kName("A1 I3.3 A1 I2.2");
  return format_layout(kName, {lon < 0 ? "w" : "e", lon < 0 ? -lon : lon, lat < 0 ? "s" : "n",
                               lat < 0 ? -lat : lat});
}

void log_tile_list(const MaskControl& c, const MaskWindow& w) {
  for (std::int32_t junit = w.jsunit; junit <= w.jendunit; ++junit) {
    for (std::int32_t iunit = w.isunit; iunit <= w.iendunit; ++iunit) {
      log_print({mask_tile_name(c, iunit, junit)});
    }
  }
}

std::array<std::int32_t, 200> mask_grid_description(const MaskControl& c, const MaskWindow& w) {
  std::array<std::int32_t, 200> gds{};
  gds[0] = 0;
  gds[1] = w.ilim;
  gds[2] = w.jlim;
  gds[3] = trunc_i32(w.rntrue * 1000.0f);
  gds[4] = trunc_i32(w.wtrue * 1000.0f);
  gds[5] = 128;
  gds[6] = trunc_i32(w.strue * 1000.0f);
  gds[7] = trunc_i32(w.etrue * 1000.0f);
  gds[8] = trunc_i32(c.dlat * 10000.0f);
  gds[9] = gds[8];
  // Element 11, the scanning mode, stays 0: columns eastward.
  for (std::int32_t j = 1; j <= 10; ++j) log_print({"J,GDS(J): ", j, gds[j - 1]});
  return gds;
}

void fill_mask_window(const MaskControl& c, const MaskWindow& w, Array<std::int32_t>& land2d) {
  Array<std::int32_t> landin_int(static_cast<std::int64_t>(c.npt1) * c.npt1, w.niunit);
  Array<std::int32_t> landin(static_cast<std::int64_t>(c.npt) * w.niunit);
  Array<std::int32_t> juflag(w.njunit);
  juflag.fill(0);
  // A tile value other than -1 and 1 leaves its element of landin as it
  // was; before the first conversion that is water.
  landin.fill(0);
  log_print({"NIUNIT=", w.niunit, "NJUNIT=", w.njunit});

  for (std::int32_t n = w.jst; n <= w.jend; ++n) {
    const std::int32_t r = n - w.jst + 1;
    if (n < 1) {
      // North of 60 N: no tile holds this row.
      for (std::int32_t col = 1; col <= w.ilim; ++col) land2d(col, r) = 0;
    } else {
      const std::int32_t junit = tile_row(c, n);
      const std::int32_t juc = junit - w.jsunit + 1;
      if (juflag(juc) == 0) {
        // The window's first data row in this tile row.
        juflag(juc) = 1;
        load_tile_row(c, w, junit, landin_int);
      }

      // Row jrec of the tiles (1 at their north edge) is record row
      // npt1 - jrec; record row 0 and the last value of each row are unused.
      const std::int32_t jrec = n - c.npt * ((n - 1) / c.npt);
      for (std::int32_t nn = 1; nn <= w.niunit; ++nn) {
        for (std::int32_t t = 1; t <= c.npt; ++t) {
          const std::int32_t nc = c.npt1 * (c.npt1 - jrec) + t;
          const std::int32_t jj = t + c.npt * (nn - 1);
          const std::int32_t laux = landin_int(nc, nn);
          if (laux == kTileLand) {
            landin(jj) = 1;
          } else if (laux == kTileWater) {
            landin(jj) = 0;
          }
        }
      }

      // landin holds the data columns of tile columns isunit..iendunit. For a
      // window across the 180-degree meridian those tile columns go past
      // 1..360 and were loaded with the tiles they stand for around the
      // globe, so the same copy gives every land2d column c the data column
      // ((ist + c - 2) mod id2) + 1.
      const std::int32_t offset = c.npt * (w.isunit - 1);
      for (std::int32_t i = w.ist; i <= w.iend; ++i) land2d(i - w.ist + 1, r) = landin(i - offset);
    }
    if (n == w.jst && (w.ist < 1 || w.iend > c.id2)) log_wrap(c, w);
  }

  landin_int.release();
  landin.release();
  juflag.release();
}

}  // namespace prep
