// make_case DIR [options]: writes a runnable working directory.
//
//   --im N --jm N              grid size (odd rows hold im points)
//   --centre LAT LON           grid centre, degrees
//   --step DLMD DPHD           rotated steps, degrees
//   --seares V --fraclk V      mask data choice and land-fraction threshold
//   --sigma                    classify and keep heights at the boundary frame
//   --tiles full|compact|none  terrain tiles covering the grid (default full):
//                              full tiles hold varied heights (about 130 MB
//                              each), compact ones four blocks (about 110 kB)
//
// The mask data that seares selects are written too: the gridded mask file
// for 2, 4 and 8, the mask tiles and "seamaskdata.dat" for 3.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "casegen/casegen.hpp"
#include "casegen/gridded_mask.hpp"
#include "casegen/mask_tiles.hpp"
#include "casegen/tiles.hpp"

namespace {

[[noreturn]] void usage(const char* why) {
  std::cerr << "make_case: " << why << "\n"
            << "usage: make_case DIR [--im N] [--jm N] [--centre LAT LON] [--step DLMD DPHD]\n"
            << "                 [--seares V] [--fraclk V] [--sigma] [--tiles full|compact|none]\n";
  std::exit(2);
}

casegen::TileKind tile_kind(std::string_view v) {
  if (v == "full") return casegen::TileKind::full;
  if (v == "compact") return casegen::TileKind::compact;
  if (v == "none") return casegen::TileKind::none;
  usage("--tiles takes full, compact or none");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("no directory given");
  casegen::Settings s;
  casegen::TileKind tiles = casegen::TileKind::full;
  const std::string dir = argv[1];
  auto need = [&](int i, int n) {
    if (i + n >= argc) usage("an option lacks its value");
  };
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--im") {
      need(i, 1);
      s.grid.im = std::stoi(argv[++i]);
    } else if (a == "--jm") {
      need(i, 1);
      s.grid.jm = std::stoi(argv[++i]);
    } else if (a == "--centre") {
      need(i, 2);
      s.grid.tph0d = std::stof(argv[++i]);
      s.grid.tlm0d = std::stof(argv[++i]);
    } else if (a == "--step") {
      need(i, 2);
      s.grid.dlmd = std::stof(argv[++i]);
      s.grid.dphd = std::stof(argv[++i]);
    } else if (a == "--seares") {
      need(i, 1);
      s.seares = std::stof(argv[++i]);
    } else if (a == "--fraclk") {
      need(i, 1);
      s.fraclk = std::stof(argv[++i]);
    } else if (a == "--sigma") {
      s.sigma = true;
    } else if (a == "--tiles") {
      need(i, 1);
      tiles = tile_kind(argv[++i]);
    } else
      usage("unknown option");
  }
  casegen::write_configuration(dir, s);
  casegen::write_tiles(dir, s, tiles);
  if (s.seares == 2.0f || s.seares == 4.0f || s.seares == 8.0f) {
    casegen::write_gridded_mask(dir, s.seares);
  } else if (s.seares == 3.0f) {
    casegen::write_mask_tiles(dir, s.grid, {});
  }
  std::cout << "case written to " << dir << "\n";
  return 0;
}
