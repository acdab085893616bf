// Result files and the last steps of the run: "ZEFF", the im x jm height and
// mask with their sampled rows, the elevated-water clean-up and the terrain file.
//
// Sizes come from grid_const (im, jm, imjm). Every field is written in the
// im x jm layout: im columns west to east, jm rows south to north, first index
// fastest, column im of each even row repeating column im-1.
#pragma once

#include <cstdint>
#include <string_view>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/record_file.hpp"

namespace prep {

// Converts the four directions of z0eff (imjm x 4, metres) to the im x jm
// layout and writes them as the four records of "ZEFF", west-east,
// south-west to north-east, south-north, south-east to north-west. The file is
// opened create-or-replace in `zeff` and left open there until the end of the
// run. Its working arrays are released before it returns; z0eff is the
// caller's to release.
void write_roughness_file(const Array<float>& z0eff, RecordFile& zeff);

// Acquires hgt and sm (im x jm) as the layouts of hgtk and smk and logs the
// sampled mask and height rows, northern row first. A grid too small for a
// row step (jm < 30) logs no mask rows; one too small for a column step
// (im < 15) logs no sampled rows at all.
void convert_and_sample(const Array<float>& hgtk, const Array<float>& smk, Array<float>& hgt,
                        Array<float>& sm);

// Five passes that turn elevated water points next to sea-level water into
// sea-level water (below 100 m) or land; fills the row-parity offsets
// (ioffw, ioffe: jm elements each, acquired by the caller).
void elevated_water_cleanup(Array<float>& hgt, Array<float>& sm, Array<std::int32_t>& ioffw,
                            Array<std::int32_t>& ioffe);

// Writes height then mask as one record at `topo_out` (blanks trimmed),
// create-or-replace, and closes the file. A `topo_out` holding no path (only
// blanks, or never given) ends the run with the input and output error end.
void write_terrain_file(const Array<float>& hgt, const Array<float>& sm, std::string_view topo_out);

}  // namespace prep
