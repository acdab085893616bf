// Data of the benchmarks: full terrain tiles generated once into the data
// directory (and reused while they are there), the grids of the placement and
// the whole-run cases, and loading a case's configuration into the shared
// records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "casegen/casegen.hpp"
#include "casegen/tiles.hpp"

namespace bench {

namespace fs = std::filesystem;

// Directory of the generated data (set by --data=DIR, default "bench-data").
fs::path& data_dir();

// A full tile (common form: digits, blanks, line feeds) under data_dir()/tiles,
// written when missing.
fs::path full_tile(casegen::TileId id);

// A tile of `rows` rows in the general form: the heights of a full tile
// written with commas, tabs, repeats, fractions, exponents and rows that run
// over several lines.
fs::path general_tile(casegen::TileId id, int rows);

// The tile of the placement benchmark and its grid: 111 x 271 points of
// 0.02 degree centred on the tile, whose window holds the whole tile.
inline constexpr casegen::TileId kPlacementTile{39, 4};  // 10..15 E, 40..45 N
casegen::Settings placement_settings();

// The whole-run case: four full tiles meeting at 45 N 10 E and a grid of
// 161 x 471 points of 0.02 degree whose window spans most of them.
casegen::Settings whole_run_settings();

// Writes the configuration of `s` into `dir` and reads it into the shared
// records (the log of the read is dropped).
void load_configuration(const fs::path& dir, const casegen::Settings& s);

// Runs `body` with `dir` as the working directory.
template <class F>
void in_directory(const fs::path& dir, F&& body) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  try {
    body();
  } catch (...) {
    fs::current_path(back);
    throw;
  }
  fs::current_path(back);
}

std::uint64_t fnv1a(const std::string& bytes);
std::string read_bytes(const fs::path& p);

}  // namespace bench
