/*
 * Produces terrain tiles from pure functions of tile number and cell, so repeated runs give the
 * same heights. write_tiles asks covering_tiles which 5-degree tiles the rotated grid touches,
 * then writes each one either as a short text of repeat counts or as a full grid of heights.
 * Compact text is built in memory, while full tiles are streamed row by row through one reused
 * buffer because of their size.
 */
#include "casegen/tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace casegen {
namespace {

std::string two_digits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// A triangle wave of period p: 0 at multiples of p, 1000 half-way between.
inline int wave(std::int64_t x, std::int64_t p) {
  // Expects x >= 0, which the global cell indices guarantee. For p = 7919, x = 0 gives 1000 - 1000
  // = 0 and x = 3959 gives 1000 - 0 = 1000.
  const std::int64_t m = x % p;
  return static_cast<int>(1000 - std::abs(2 * m - p) * 1000 / p);
}

// Scrambles two indices into one word. Unsigned arithmetic wraps by definition, so overflow in the
// products is harmless and the result depends only on x and y.
inline std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Writes v in decimal at p; returns the end.
inline char* put_int(char* p, int v) {
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  // Digits come out lowest first and are copied back in reverse. Eight places are ample for 16-bit
  // heights, which have at most five digits.
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

}  // namespace

std::string tile_name(TileId id) {
  return "srtm_" + two_digits(id.column) + "_" + two_digits(id.row) + ".asc";
}

std::string tile_header(TileId id) {
  return "ncols 6001\nnrows 6001\nxllcorner " + std::to_string(id.west()) + "\nyllcorner " +
         std::to_string(id.south()) + "\ncellsize 0.000833333333333\nNODATA_value -9999\n";
}

CompactTile compact_heights(TileId id) {
  // The remainder is 0 to 10, so base runs from 100 to 470. One column east shifts it by 7 and one
  // row south by 3, modulo 11, so adjacent tiles differ.
  const int base = 100 + 37 * ((id.column * 7 + id.row * 3) % 11);
  return {static_cast<std::int16_t>(base), static_cast<std::int16_t>(base + 250),
          static_cast<std::int16_t>(base + 120), static_cast<std::int16_t>(base + 40)};
}

std::string compact_tile_text(TileId id, const CompactTile& h, int rows) {
  std::string north = "3000*" + std::to_string(h.nw) + " 3001*" + std::to_string(h.ne) + "\n";
  std::string south = "3000*" + std::to_string(h.sw) + " 3001*" + std::to_string(h.se) + "\n";
  std::string text = tile_header(id);
  text.reserve(text.size() + static_cast<std::size_t>(rows) * north.size());
  // A smaller row count cuts the text short, while the header still announces 6001 rows.
  for (int r = 1; r <= rows; ++r) text += r <= 3000 ? north : south;
  return text;
}

std::int16_t full_tile_height(TileId id, int i, int r) {
  // Global cell indices, so that a tile's last column and row are the first
  // column and row of its neighbours to the east and south.
  const std::int64_t x = static_cast<std::int64_t>(id.column - 1) * 6000 + (i - 1);
  // Row 6001 of tile row 1 and row 1 of tile row 2 both give y = 6000, hence equal heights on the
  // shared edge.
  const std::int64_t y = static_cast<std::int64_t>(id.row - 1) * 6000 + (r - 1);
  const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  // Dividing by 64 gives all cells of a 64 x 64 block the same hash, so voids appear as whole
  // blocks. Global indices let a block continue across a tile edge.
  if (mix(ux / 64, uy / 64) % 997u == 0) return -9999;  // a void
  // The sum lies between -900 and 1200 + 900 + 400 + 100 - 900 + 31 = 1731, so it fits 16 bits and
  // -9999 stays distinct from real heights.
  int h = wave(x, 7919) * 6 / 5 + wave(y, 6007) * 9 / 10 + wave(x + 2 * y, 2003) * 2 / 5 +
          wave(3 * x + 5 * y, 499) / 10 - 900 + static_cast<int>(mix(ux, uy) & 31u);
  // The remainder of a negative number is zero or negative: -860 becomes -6, while -850 to -1
  // become 0.
  if (h < 0) h = h < -850 ? h % 7 : 0;  // sea level, a few metres below it in the deepest parts
  return static_cast<std::int16_t>(h);
}

void write_full_tile(const std::filesystem::path& path, TileId id) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  const std::string header = tile_header(id);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  // One row is at most 6001 values of 6 characters and a separator.
  auto line = std::make_unique<char[]>(kTileSide * 7 + 1);
  for (int r = 1; r <= kTileSide && ok; ++r) {
    char* p = line.get();
    for (int i = 1; i <= kTileSide; ++i) {
      p = put_int(p, full_tile_height(id, i, r));
      *p++ = i < kTileSide ? ' ' : '\n';
    }
    const auto n = static_cast<std::size_t>(p - line.get());
    ok = std::fwrite(line.get(), 1, n, f) == n;
  }
  // fclose comes first in the condition so that the file is closed even after a failed write, and
  // an error while flushing the last buffer is reported too.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
}

std::vector<TileId> covering_tiles(const Grid& g) {
  // Points in a row are two dlmd apart, so half the width is im - 1 steps: 30 * 0.05 = 1.5 degrees
  // for the default grid.
  const double wbd = -(g.im - 1) * static_cast<double>(g.dlmd);
  const double sbd = -(g.jm - 1) / 2.0 * static_cast<double>(g.dphd);
  const double tph0 = g.tph0d * kRad;
  double minlat = 90, maxlat = -90, minlon = 1e9, maxlon = -1e9;
  for (int j = 1; j <= g.jm; ++j) {
    const double tph = (sbd + (j - 1) * static_cast<double>(g.dphd)) * kRad;
    for (int i = 1; i <= g.im; ++i) {
      // Even rows are shifted east by one dlmd. Running i up to im there as well tests one point
      // beyond the row's end, which can only widen the box.
      const double tlm =
          (wbd + (2 * (i - 1) + (j % 2 == 0 ? 1 : 0)) * static_cast<double>(g.dlmd)) * kRad;
      // Turns rotated coordinates back into geographic ones; the rotated origin (0, 0) yields the
      // grid centre.
      const double lat = std::asin(std::sin(tph) * std::cos(tph0) +
                                   std::cos(tph) * std::cos(tlm) * std::sin(tph0));
      const double dlon =
          std::atan2(std::cos(tph) * std::sin(tlm), std::cos(tph) * std::cos(tlm) * std::cos(tph0) -
                                                        std::sin(tph) * std::sin(tph0));
      const double lon = g.tlm0d + dlon / kRad;  // continuous around the centre
      minlat = std::min(minlat, lat / kRad);
      maxlat = std::max(maxlat, lat / kRad);
      minlon = std::min(minlon, lon);
      maxlon = std::max(maxlon, lon);
    }
  }
  constexpr double kMargin = 0.02;
  // floor picks the tile edge at or below the value for negative degrees too: -2 gives -5. The
  // margin adds the next tile when a point lies just short of an edge, as 44.99 does.
  const int s0 = static_cast<int>(std::floor((minlat - kMargin) / 5.0)) * 5;
  const int s1 = static_cast<int>(std::floor((maxlat + kMargin) / 5.0)) * 5;
  const int w0 = static_cast<int>(std::floor((minlon - kMargin) / 5.0)) * 5;
  const int w1 = static_cast<int>(std::floor((maxlon + kMargin) / 5.0)) * 5;
  std::vector<TileId> tiles;
  for (int south = s0; south <= s1; south += 5) {
    if (south < -60 || south + 5 > 60) continue;
    for (int west = w0; west <= w1; west += 5) {
      // west may lie outside -180 to 175. For 180 the quotient 72 wraps to column 1; for -185 the
      // quotient -1 becomes 71, hence column 72.
      const int column = ((((west + 180) / 5) % 72) + 72) % 72 + 1;
      const TileId id{column, (60 - south) / 5};
      // A box wider than a full turn reaches the same column twice, and the search keeps each tile
      // once.
      if (std::find(tiles.begin(), tiles.end(), id) == tiles.end()) tiles.push_back(id);
    }
  }
  return tiles;
}

void write_tiles(const std::filesystem::path& dir, const Settings& s, TileKind kind) {
  if (kind == TileKind::none) return;
  // The program puts topo_in up to its first blank in front of each name.
  const std::string prefix = s.topo_in.substr(0, s.topo_in.find(' '));
  for (const TileId& id : covering_tiles(s.grid)) {
    // The prefix is joined to the name as plain text, so it needs its own trailing slash to act as
    // a directory. An absolute prefix replaces dir.
    const std::filesystem::path path = dir / (prefix + tile_name(id));
    if (kind == TileKind::compact) {
      write_text_file(path, compact_tile_text(id, compact_heights(id)));
    } else {
      write_full_tile(path, id);
    }
  }
}

}  // namespace casegen
