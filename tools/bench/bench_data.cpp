/*
 * Prepares the inputs of the benchmarks: it writes tiles to the data directory, supplies the grid
 * settings and loads a configuration into the shared records. A tile is written once and then
 * reused, with a separate ".done" file as the sign that it is complete. Because data_dir() is read
 * at each call, it has to be set before the first tile is requested.
 */
#include "bench_data.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "prep/util/log.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {

fs::path& data_dir() {
  static fs::path dir = "bench-data";
  return dir;
}

fs::path full_tile(casegen::TileId id) {
  const fs::path path = data_dir() / "tiles" / casegen::tile_name(id);
  const fs::path done = fs::path(path).concat(".done");
  if (!fs::exists(done)) {
    std::cerr << "bench: writing " << path << "\n";
    casegen::write_full_tile(path, id);
    // Written after the tile itself, so a run broken off halfway leaves no marker and the next run
    // writes the tile again.
    std::ofstream(done) << "written\n";
  }
  return path;
}

fs::path general_tile(casegen::TileId id, int rows) {
  const fs::path path =
      data_dir() / ("general_" + std::to_string(rows) + "_" + casegen::tile_name(id));
  const fs::path done = fs::path(path).concat(".done");
  if (fs::exists(done)) return path;
  std::cerr << "bench: writing " << path << "\n";
  // fopen does not create directories, so the parent has to exist first.
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  std::string text = casegen::tile_header(id);
  for (int r = 1; r <= rows; ++r) {
    int i = 1;
    while (i <= casegen::kTileSide) {
      const int h = casegen::full_tile_height(id, i, r);
      // Equal neighbours as a repeat.
      int run = 1;
      while (i + run <= casegen::kTileSide && casegen::full_tile_height(id, i + run, r) == h) ++run;
      // Varies the notation by position, so the same tile comes out each time. A height of 12
      // becomes "12.75" for form 0, "120E-1" (still 12) for form 1 and plain "12" otherwise; three
      // equal neighbours become "3*12", whatever the form.
      const int form = (i * 7 + r * 3) % 10;
      if (run > 1) {
        text += std::to_string(run) + "*" + std::to_string(h);
      } else if (form == 0) {
        text += std::to_string(h) + ".75";
      } else if (form == 1) {
        text += std::to_string(h) + "0E-1";
      } else {
        text += std::to_string(h);
      }
      i += run;
      // Leaves the loop before a separator is added, so that a row ends in its line feed alone.
      if (i > casegen::kTileSide) break;
      // Separators: commas, tabs, blanks, and a line end every 1000 values.
      text += (i % 1000 == 0) ? "\n" : form < 3 ? "," : form < 5 ? "\t" : form < 6 ? " , " : " ";
    }
    text += "\n";
    // Text is flushed in pieces of about 1 MiB to bound the memory used; the remainder is written
    // after the loop.
    if (text.size() > (1u << 20)) {
      std::fwrite(text.data(), 1, text.size(), f);
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), f);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
  std::ofstream(done) << "written\n";
  return path;
}

casegen::Settings placement_settings() {
  casegen::Settings s;
  s.grid.tph0d = 42.5f;
  s.grid.tlm0d = 12.5f;
  s.grid.dlmd = 0.02f;
  s.grid.dphd = 0.02f;
  s.grid.im = 111;
  s.grid.jm = 271;
  s.seares = 8.0f;
  return s;
}

casegen::Settings whole_run_settings() {
  casegen::Settings s;
  s.grid.tph0d = 45.0f;
  s.grid.tlm0d = 10.0f;
  s.grid.dlmd = 0.02f;
  s.grid.dphd = 0.02f;
  s.grid.im = 161;
  s.grid.jm = 471;
  s.seares = 8.0f;
  return s;
}

void load_configuration(const fs::path& dir, const casegen::Settings& s) {
  casegen::write_configuration(dir, s);
  std::string dropped;
  prep::log_capture(&dropped);
  // Keys missing from a namelist keep their old values, so the records are cleared before the
  // read.
  prep::reset_shared_records();
  in_directory(dir, [] { prep::zov_commons(); });
  // The capture ends before the local string goes out of scope.
  prep::log_capture(nullptr);
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    // The cast keeps bytes of 0x80 and above from being sign-extended into the upper bits of h.
    // Empty input returns the start value.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string.
  s << in.rdbuf();
  return s.str();
}

}  // namespace bench
