#include "prep/topo/seamask/get_sea.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

#include "prep/topo/geometry.hpp"
#include "prep/topo/seamask/classify.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/record_file.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

// One gridded mask data set: its file in the working directory, the line
// logged before the open (none for the 2-minute set) and the elements of its
// grid description that are not 0, in millidegrees.
struct GriddedSet {
  float seares;
  const char* file;
  const char* opening;
  std::int32_t points_per_row, rows;
  std::int32_t lat1, lon1, lat2, lon2;  // first point (south-west), last point
  std::int32_t spacing;                 // elements 9 and 10
};

// The 2-minute set starts at 179.983 E and runs eastward across the
// 180-degree meridian to 29.983 W; the 4- and 8-minute sets cover the globe.
constexpr GriddedSet kSets[] = {
    {2.0f, "US_2m_slm.ieee", nullptr, 4501, 2101, 9983, 179983, 80017, -29983, 33},
    {4.0f, "global_4m.ieee", "opening 4 minute", 5400, 2700, -89933, -179933, 89933, 179933, 67},
    {8.0f, "global_8m.ieee", "opening 8 minute", 2700, 1350, -89967, -179967, 89967, 179967, 133},
};

const GriddedSet& gridded_set(float seares) {
  for (const GriddedSet& s : kSets) {
    if (s.seares == seares) return s;
  }
  // The terrain run driver calls this builder for seares 2, 4 and 8 only.
  throw std::logic_error("get_sea called with seares " + std::to_string(seares));
}

std::array<std::int32_t, 200> grid_description(const GriddedSet& s) {
  std::array<std::int32_t, 200> gds{};
  gds[1] = s.points_per_row;
  gds[2] = s.rows;
  gds[3] = s.lat1;
  gds[4] = s.lon1;
  gds[5] = 128;
  gds[6] = s.lat2;
  gds[7] = s.lon2;
  gds[8] = s.spacing;
  gds[9] = s.spacing;
  gds[10] = 0;  // scanning mode: columns eastward from the first point
  return gds;
}

// Reads records 1 to jdim into rows 1 to jdim of `seabyte`, the first idim
// values of each record straight into its row.
void read_rows(RecordFile& file, Array<float>& seabyte, std::int32_t idim, std::int32_t jdim) {
  for (std::int32_t j = 1; j <= jdim; ++j) {
    file.read_record({std::span<float>(&seabyte(1, j), static_cast<std::size_t>(idim))});
  }
}

}  // namespace

void get_sea(Array<float>& isea, std::int32_t idim, std::int32_t jdim) {
  const float seares = surface.seares;
  log_print({"starting sea program, seares= ", seares});
  log_print({"sigma= ", init_diag.sigma});

  const GriddedSet& set = gridded_set(seares);
  if (set.opening != nullptr) log_print({set.opening});

  Array<float> seabyte;
  RecordFile file;
  if (!file.open(set.file, OpenMode::read_existing)) {
    // Without data no H point can be classified: the run ends here.
    failure_stop(log_print_text({"!!!!!!!!!trouble opening the seamask data!!!!!!"}));
  }
  seabyte.acquire(idim, jdim);
  log_print({"unit 2 open ", idim, jdim});
  read_rows(file, seabyte, idim, jdim);
  log_print({"data read successfully "});
  file.close();

  const std::array<std::int32_t, 200> gds = grid_description(set);

  // Half-widths of the averaging block in data columns and rows, from the
  // data spacing in degrees; the division comes before the halving.
  const float dlat = real(gds[8]) / 1000.0f;
  const std::int32_t ilimit = trunc_i32((model_grids.dlmd / dlat) * 0.5f);
  const std::int32_t jlimit = trunc_i32((model_grids.dphd / dlat) * 0.5f);
  log_print({"if possible, will go +/- ", ilimit, "in I and +/-", jlimit, "in J"});

  grid_const.ctph0 = cos32(model_grids.tph0d * kDtr);
  grid_const.stph0 = sin32(model_grids.tph0d * kDtr);

  const std::int32_t im = grid_const.im;
  const std::int32_t jm = grid_const.jm;
  const std::int32_t imjm = grid_const.imjm;
  Array<float> glatr(im, jm);
  Array<float> glonr(im, jm);
  hpoint_geography(shared_grid_placement(), kDtr, PointSet::full, CoslamLimit::above_one_or_nan,
                   glatr.span(), glonr.span());

  for (std::int32_t k = 1; k <= imjm; ++k) isea(k) = 1.0f;

  const std::int32_t khl22 = init_diag.sigma ? 1 : 2 * im + 1;
  const std::int32_t khh22 = init_diag.sigma ? imjm : imjm - 2 * im;
  const ClassifyParams params{MaskSource::gridded_file, ilimit, jlimit, gds, surface.fraclk, khl22};
  classify_range<float>(params, seabyte.span(), idim, jdim, glatr, glonr, khh22, isea);

  seabyte.release();
  glatr.release();
  glonr.release();
  log_print({"GOT TO THIS POINT"});
}

}  // namespace prep
