// Runs the tile text reader on a text held in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prep/topo/terrain/tiles.hpp"

namespace prep::test {

// The reader on `text`, into ncols x nrows values first set to 99 (so that
// values the text leaves unassigned show); reports name the file "dem/srtm_39_04.asc".
inline std::vector<std::int16_t> read_text(const std::string& text, int ncols, int nrows) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  std::vector<std::int16_t> out(static_cast<std::size_t>(ncols) * nrows, 99);
  try {
    read_tile_text(f, "dem/srtm_39_04.asc", ncols, nrows, out.data());
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::fclose(f);
  return out;
}

}  // namespace prep::test
