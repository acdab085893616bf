// Result files and the last steps of the run: "ZEFF", the im x jm height and
// mask with their sampled rows, the elevated-water clean-up and the terrain file.
#pragma once

#include <cstdint>
#include <string_view>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/record_file.hpp"

namespace prep {

// Writes the four records of "ZEFF" from z0eff (imjm x 4) and leaves the file
// open in `zeff` until the end of the run.
void write_roughness_file(const Array<float>& z0eff, RecordFile& zeff);

// Acquires hgt and sm (im x jm) from hgtk and smk and logs the sampled rows.
void convert_and_sample(const Array<float>& hgtk, const Array<float>& smk, Array<float>& hgt,
                        Array<float>& sm);

// Five passes that turn elevated water points next to sea-level water into
// sea-level water (below 100 m) or land; fills the row-parity offsets.
void elevated_water_cleanup(Array<float>& hgt, Array<float>& sm, Array<std::int32_t>& ioffw,
                            Array<std::int32_t>& ioffe);

// Writes height then mask as one record at `topo_out` (blanks trimmed).
void write_terrain_file(const Array<float>& hgt, const Array<float>& sm,
                        std::string_view topo_out);

}  // namespace prep
