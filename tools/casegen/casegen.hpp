// Case generator: writes the files of a runnable working directory from a
// small description of the grid and its data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace casegen {

struct Grid {
  float tlm0d = 12.0f;  // centre longitude, degrees east
  float tph0d = 45.0f;  // centre latitude, degrees
  float dlmd = 0.05f;
  float dphd = 0.05f;
  std::int32_t im = 31;
  std::int32_t jm = 31;
};

struct Settings {
  Grid grid;
  std::int32_t ninit = 4;
  float tboco = 6.0f;
  std::int32_t nsoil = 4;
  std::string topo_in = "tiles/";  // prefix of the terrain tile paths
  std::string topo_out = "topo_out.bin";
  float seares = 8.0f;
  float fraclk = 0.5f;
  bool sigma = false;
};

// The text of "ZOVIN" (groups model_grids and sfc_init) and "DRIM.nml".
std::string zovin_text(const Settings& s);
std::string drim_text();

// Writes "ZOVIN" and "DRIM.nml" into `dir` (created when missing).
void write_configuration(const std::filesystem::path& dir, const Settings& s);

// Writes `text` to `path`, creating its directory.
void write_text_file(const std::filesystem::path& path, const std::string& text);

}  // namespace casegen
