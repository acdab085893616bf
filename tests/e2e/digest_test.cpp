// A whole run over the corner of four terrain tiles whose log and result files
// must stay byte for byte what they were: the tile reader and the placement
// are tuned for speed, and any change of a sum, a count, a function value or
// a log line shows here. The same digests hold for every compiler and
// optimisation level (the CI builds with GCC optimised and with Clang
// unoptimised under the sanitizers).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "casegen/band_tiles.hpp"
#include "casegen/casegen.hpp"
#include "casegen/gridded_mask.hpp"
#include "casegen/tiles.hpp"
#include "support/program_run.hpp"

namespace prep::test {
namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

// A 25 x 41 grid of 0.02 degree steps centred just north of the corner where
// four tiles meet; each tile holds varied heights where the grid window (and
// the column margin of the placement) reaches into it.
void write_corner_case(const fs::path& dir) {
  casegen::Settings s;
  s.grid.tph0d = 45.1f;
  s.grid.tlm0d = 10.0f;
  s.grid.dlmd = 0.02f;
  s.grid.dphd = 0.02f;
  s.grid.im = 25;
  s.grid.jm = 41;
  s.seares = 8.0f;
  casegen::write_configuration(dir, s);
  casegen::write_gridded_mask(dir, s.seares);
  const auto tiles = casegen::covering_tiles(s.grid);
  ASSERT_EQ(tiles.size(), 4u);
  for (const casegen::TileId& id : tiles) {
    const casegen::CellBox box = casegen::cells_of(id, 44.5, 45.7, 9.2, 10.8);
    casegen::write_text_file(dir / ("tiles/" + casegen::tile_name(id)),
                             casegen::band_tile_text(id, box));
  }
}

TEST(Digests, CornerOfFourTilesGivesTheRecordedLogAndResultFiles) {
  ScratchDir dir;
  write_corner_case(dir.path());
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fnv1a(r.out), 0x1d401b1429df0e5fu) << r.out;
  EXPECT_EQ(fnv1a(read_file(dir / "ZEFF")), 0xec42fcd8dd8e4d3eu);
  EXPECT_EQ(fnv1a(read_file(dir / "topo_out.bin")), 0xaaf1d5d5fa58fb93u);
  // Only the inexact flag, whatever the compiler made of the arithmetic.
  EXPECT_EQ(r.err, "Warning: ieee_inexact is signaling\nSTOP rarered: run ended\n");
}

}  // namespace
}  // namespace prep::test
