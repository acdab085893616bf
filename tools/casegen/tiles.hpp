// Case generator: synthetic terrain tiles.
//
// A tile is a text file of 6 header lines and 6001 rows of 6001 heights
// (metres), north row first, west to east, covering 5 x 5 degrees. Tiles are
// numbered by column (01 to 72, eastward from 180 W) and row (01 to 24,
// southward from 60 N) and named "srtm_CC_RR.asc".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"

namespace casegen {

inline constexpr int kTileSide = 6001;

struct TileId {
  int column = 1;                                       // 1..72
  int row = 1;                                          // 1..24
  int west() const { return -180 + 5 * (column - 1); }  // degrees east
  int south() const { return 60 - 5 * row; }            // degrees north
  bool operator==(const TileId&) const = default;
};

// "srtm_CC_RR.asc".
std::string tile_name(TileId id);

// The six header lines (any text would do; these describe the grid).
std::string tile_header(TileId id);

// A compact tile: four blocks of constant height. Rows 1..3000 hold `nw`
// in columns 1..3000 and `ne` in 3001..6001; the other rows `sw` and `se`.
// Each row is one line of two repeats ("3000*nw 3001*ne"), so a tile takes
// about 110 kB.
struct CompactTile {
  std::int16_t nw = 0, ne = 0, sw = 0, se = 0;
};

// Heights of the compact tiles that make_case writes: they differ from tile
// to tile and from block to block.
CompactTile compact_heights(TileId id);

// The text of a compact tile with its first `rows` rows (6001 for a whole tile).
std::string compact_tile_text(TileId id, const CompactTile& h, int rows = kTileSide);

// Height of column i, row r (1..6001) of a full tile: hills and valleys from
// a few integer waves plus a little noise, below 0 in places (sea, written as
// 0 or small negative values) and -9999 in rare voids. Neighbouring tiles
// agree on the row and column they share.
std::int16_t full_tile_height(TileId id, int i, int r);

// Writes a full tile (about 130 MB of text) to `path`.
void write_full_tile(const std::filesystem::path& path, TileId id);

// The tiles that hold the geographic bounding box of every H point of the
// grid (with a small margin), south to north, then west to east. Tiles beyond
// 60 degrees north or south do not exist and are left out.
std::vector<TileId> covering_tiles(const Grid& grid);

enum class TileKind { none, compact, full };

// Writes the covering tiles of `s` under dir/topo_in.
void write_tiles(const std::filesystem::path& dir, const Settings& s, TileKind kind);

}  // namespace casegen
