/*
 * Formats the Settings as Fortran namelist text in memory, then passes each finished text to one
 * shared file writer, which creates the parent directory and turns a stream failure into an
 * exception. Values such as lm, dt and the start date are fixed in the text, while grid size,
 * steps, soil and mask options come from the caller.
 */
#include "casegen/casegen.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace casegen {
namespace {

// Shortest text that reads back as the same float.
std::string real_text(float v) {
  std::ostringstream s;
  // Nine significant digits tell any two 32-bit floats apart. Trailing zeros are dropped: 12.0f
  // prints as 12, 0.05f as 0.0500000007.
  s.precision(9);
  s << v;
  return s.str();
}

}  // namespace

std::string zovin_text(const Settings& s) {
  std::ostringstream z;
  z << " &model_grids\n"
    << "  tlm0d = " << real_text(s.grid.tlm0d) << ", tph0d = " << real_text(s.grid.tph0d) << ",\n"
    << "  im = " << s.grid.im << ", jm = " << s.grid.jm << ", lm = 38, ptinp = 5000.,\n"
    << "  dlmd = " << real_text(s.grid.dlmd) << ", dphd = " << real_text(s.grid.dphd)
    << ", dt = 90.,\n"
    << "  idtad = 2, imonth = 7, idate = 15, iyear = 2026, istrtim = 0,\n"
    << "  nsoil = " << s.nsoil << ", ninit = " << s.ninit << ", tboco = " << real_text(s.tboco)
    << ",\n"
    << "  init_in(1) = 'init/an_01.grb', init_in(2) = 'init/an_02.grb',\n"
    << "  init_gdsdir = 'init/', init_out = 'out/init'\n"
    << " /\n"
    << " &sfc_init\n"
    << "  topo_in = '" << s.topo_in << "',\n"
    << "  topo_out = '" << s.topo_out << "',\n"
    << "  seares = " << real_text(s.seares) << ", fraclk = " << real_text(s.fraclk) << ",\n"
    << "  gribsoil = .false., sigma = " << (s.sigma ? ".true." : ".false.") << ",\n"
    << "  rean = .false., rean_sfc = 'sfc/'\n"
    << " /\n";
  return z.str();
}

std::string drim_text() { return " &drim_nml\n  drim = 0.5, ldrim = .true.\n /\n"; }

void write_text_file(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  // One test covers both opening and writing, because a stream that failed to open ignores the
  // output and stays failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_configuration(const std::filesystem::path& dir, const Settings& s) {
  std::filesystem::create_directories(dir);
  write_text_file(dir / "ZOVIN", zovin_text(s));
  write_text_file(dir / "DRIM.nml", drim_text());
}

}  // namespace casegen
