// The terrain generator: runs the steps of a terrain run in order and ends
// the run itself; it never returns.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/array.hpp"

namespace prep {

[[noreturn]] void mainprog();

// --- Pieces of the driver's own steps ---------------------------------------

// Per-row limits of row j (khli: second H point, khhi: next-to-last H point)
// and the interior mask hbm2 (imjm): 1.0 from khli(j) to khhi(j) of rows 3 to
// jm-2, 0.0 elsewhere (the boundary frame).
void boundary_frame(std::int32_t im, std::int32_t jm, std::int32_t imjm, Array<std::int32_t>& khli,
                    Array<std::int32_t>& khhi, Array<float>& hbm2);

// The land-sea mask builder that `seares` selects, compared exactly.
struct MaskBuilder {
  enum class Kind { gridded_file, tile_mosaic, none };
  Kind kind = Kind::none;
  std::int32_t idim = 0, jdim = 0;  // points per row and rows of the gridded file
};
MaskBuilder mask_builder_for(float seares);

// Unless `sigma` is set, every boundary-frame point of the interior range
// becomes water in `smk`.
void boundary_frame_mask_rule(const CompactIndex& ci, const Array<float>& hbm2, bool sigma,
                              Array<float>& smk);

}  // namespace prep
