// The grids the program can run: checked once, after the first configuration
// read, before any file other than the configuration is opened.
#pragma once

#include <cstdint>
#include <string>

#include "prep/util/record_file.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {

// Most H-point positions im * jm: the terrain file's one record holds
// 8 * im * jm bytes (height and mask of every position). Every size derived
// from im and jm (imt, imjm, the array extents) then fits in 32 bits.
inline constexpr std::int64_t kMaxGridPositions = kMaxRecordBytes / 8;

// The first fault of the grid, as the text of its log line, or an empty text
// for a usable grid. Keys are tested in a fixed order: im, jm, im * jm, dlmd,
// dphd, tph0d, tlm0d, then the derived boundaries wbd and sbd.
std::string grid_fault(const ModelGrids& m, const GridConst& g);

// Ends the run with the failure stop, after the fault's log line, when the
// shared records hold a grid that the program cannot run.
void check_grid();

}  // namespace prep
