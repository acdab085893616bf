#include "prep/topo/terrain/result_files.hpp"

#include <cstddef>
#include <span>
#include <utility>

#include "prep/topo/layout.hpp"
#include "prep/util/log.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

constexpr std::int32_t kDirections = 4;
constexpr std::int32_t kCleanupPasses = 5;
// Elevated water below this height (metres) becomes sea-level water, from it
// upward it becomes land.
constexpr float kSeaLevelLimit = 100.0f;

// One sampled row: `a`(i, j) at the columns 1, 1+si, 1+2*si, ... up to im.
std::span<const float> sample_row(const Array<float>& a, std::int32_t j, std::int32_t si,
                                  Array<float>& row) {
  const auto columns = static_cast<std::int32_t>(row.size());
  for (std::int32_t c = 0; c < columns; ++c) row(c + 1) = a(1 + c * si, j);
  return std::as_const(row).span();
}

// The coarse picture of mask and heights before the clean-up, northern row
// first. The mask rows step by jm/30 rows, the height rows by 4; both sample
// every im/15-th column, which gives 15 to 29 values per row.
void log_sampled_rows(const Array<float>& hgt, const Array<float>& sm, std::int32_t im,
                      std::int32_t jm) {
  static const LogLayout kMaskRow("80F2.0");
  static const LogLayout kHeightRow("22(F5.0,1X)");
  const std::int32_t si = im / 15;
  const std::int32_t sj = jm / 30;
  // Without a column step there is no sampled column; without a row step
  // (jm below 30) there are no mask rows. The height rows need only columns.
  if (si < 1) return;
  Array<float> row((im - 1) / si + 1);
  if (sj >= 1) {
    for (std::int32_t j = jm; j >= 1; j -= sj) log_write(kMaskRow, sample_row(sm, j, si, row));
  }
  for (std::int32_t j = jm; j >= 1; j -= 4) log_write(kHeightRow, sample_row(hgt, j, si, row));
}

}  // namespace

void write_roughness_file(const Array<float>& z0eff, RecordFile& zeff) {
  const std::int32_t im = grid_const.im;
  const std::int32_t jm = grid_const.jm;
  const std::int32_t imjm = grid_const.imjm;
  const std::size_t compact = static_cast<std::size_t>(imjm);
  const std::size_t layer = static_cast<std::size_t>(im) * static_cast<std::size_t>(jm);

  log_print({"to conh12t"});
  Array<float> z0eff2(im, jm, kDirections);
  for (std::int32_t m = 0; m < kDirections; ++m) {
    const auto at = static_cast<std::size_t>(m);
    conh12(z0eff.span().subspan(at * compact, compact), imjm, 1,
           z0eff2.span().subspan(at * layer, layer), im, jm);
  }
  log_print({"2d zoeff values"});

  zeff.open_or_end("ZEFF", OpenMode::create_or_replace, "opening the roughness file ZEFF");
  // Each record is written from one staging layer, direction by direction.
  Array<float> tmp(im, jm);
  for (std::int32_t m = 0; m < kDirections; ++m) {
    const auto from = z0eff2.span().subspan(static_cast<std::size_t>(m) * layer, layer);
    for (std::size_t n = 0; n < layer; ++n) tmp.data()[n] = from[n];
    zeff.write_record({std::as_const(tmp).span()});
  }
  z0eff2.release();
  tmp.release();
}

void convert_and_sample(const Array<float>& hgtk, const Array<float>& smk, Array<float>& hgt,
                        Array<float>& sm) {
  const std::int32_t im = grid_const.im;
  const std::int32_t jm = grid_const.jm;
  const std::int32_t imjm = grid_const.imjm;
  hgt.acquire(im, jm);
  sm.acquire(im, jm);
  conh12(hgtk.span(), imjm, 1, hgt.span(), im, jm);
  conh12(smk.span(), imjm, 1, sm.span(), im, jm);
  log_print({"sea mask at end of topo "});
  log_sampled_rows(hgt, sm, im, jm);
}

void elevated_water_cleanup(Array<float>& hgt, Array<float>& sm, Array<std::int32_t>& ioffw,
                            Array<std::int32_t>& ioffe) {
  const std::int32_t im = grid_const.im;
  const std::int32_t jm = grid_const.jm;
  // The H points of rows j-1 and j+1 lie half a column east of those of an
  // odd row j and half a column west of those of an even row j: the columns
  // of the diagonal neighbours are i+ioffw (west) and i+ioffe (east).
  for (std::int32_t j = 1; j <= jm; ++j) {
    ioffw(j) = j - 2 * ((j + 1) / 2);
    ioffe(j) = ioffw(j) + 1;
  }

  auto sea_level = [&](std::int32_t i, std::int32_t j) {
    return hgt(i, j) == 0.0f && sm(i, j) == 1.0f;
  };

  for (std::int32_t iter = 1; iter <= kCleanupPasses; ++iter) {
    log_print({" START ITERATION ", iter});
    // Changes are made in place: a point that becomes sea-level water already
    // counts for the points east of it and in the rows north of it in the same
    // pass, so the scan order (rows south to north, columns west to east) is
    // part of the result.
    for (std::int32_t j = 3; j <= jm - 2; ++j) {
      const std::int32_t iw = ioffw(j);
      const std::int32_t ie = ioffe(j);
      for (std::int32_t i = 3; i <= im - 2; ++i) {
        if (!(hgt(i, j) > 0.0f && sm(i, j) == 1.0f)) continue;
        const bool next_to_sea = sea_level(i + ie, j + 1) || sea_level(i + iw, j + 1) ||
                                 sea_level(i + iw, j - 1) || sea_level(i + ie, j - 1) ||
                                 sea_level(i - 1, j) || sea_level(i + 1, j) ||
                                 sea_level(i, j + 2) || sea_level(i, j - 2);
        if (!next_to_sea) continue;
        if (hgt(i, j) < kSeaLevelLimit) {
          log_print({"making elevated water point zero elev at : ", i, j});
          hgt(i, j) = 0.0f;
        } else {
          log_print({"making elevated water point a land point at: ", i, j});
          sm(i, j) = 0.0f;
        }
      }
    }
  }
}

void write_terrain_file(const Array<float>& hgt, const Array<float>& sm,
                        std::string_view topo_out) {
  constexpr std::string_view kOperation = "opening the terrain file (topo_out)";
  // A topo_out that the configuration never gave is all zero bytes; one given
  // as blanks is all blanks. Neither names a file.
  bool no_path = true;
  for (const char c : topo_out) no_path = no_path && (c == ' ' || c == '\0');
  if (no_path) {
    io_error_end(kOperation, "",
                 "topo_out holds no path (it is blank or the configuration did not give it)");
  }
  RecordFile terrain;
  terrain.open_or_end(topo_out, OpenMode::create_or_replace, kOperation);
  terrain.write_record({hgt.span(), sm.span()});
  terrain.close();
}

}  // namespace prep
