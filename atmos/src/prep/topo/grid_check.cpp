#include "prep/topo/grid_check.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "prep/util/log.hpp"
#include "prep/util/run_end.hpp"

namespace prep {
namespace {

// A real in its shortest decimal form that reads back as the same float, so
// that a value just past a limit does not print as the limit itself; NaN and
// the infinities as the log writes them.
std::string real_text(float x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0.0f ? "Infinity" : "-Infinity";
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, res.ptr);
}

std::string fault(std::string_view key, const std::string& value, std::string_view needs) {
  std::string line = "grid not usable: ";
  line += key;
  line += " = ";
  line += value;
  line += " (needs ";
  line += needs;
  line += ')';
  return line;
}

}  // namespace

std::string grid_fault(const ModelGrids& m, const GridConst& g) {
  if (g.im < 1) return fault("im", std::to_string(g.im), "1 or more");
  if (g.jm < 1) return fault("jm", std::to_string(g.jm), "1 or more");
  const std::int64_t positions = std::int64_t{g.im} * g.jm;
  if (positions > kMaxGridPositions) {
    return fault("im * jm", std::to_string(positions),
                 std::to_string(kMaxGridPositions) + " or less, the terrain file's record limit");
  }
  // Written so that a NaN fails every test.
  const char* const kStep = "a finite number above 0";
  if (!(std::isfinite(m.dlmd) && m.dlmd > 0.0f)) return fault("dlmd", real_text(m.dlmd), kStep);
  if (!(std::isfinite(m.dphd) && m.dphd > 0.0f)) return fault("dphd", real_text(m.dphd), kStep);
  if (!(m.tph0d > -90.0f && m.tph0d < 90.0f)) {
    return fault("tph0d", real_text(m.tph0d), "a finite number above -90 and below 90");
  }
  if (!(m.tlm0d >= -360.0f && m.tlm0d <= 360.0f)) {
    return fault("tlm0d", real_text(m.tlm0d), "a finite number from -360 to 360");
  }
  // The boundaries as the configuration reader derived them: wbd =
  // -(im-1) * dlmd, sbd = -(jm-1)/2 * dphd.
  if (!(m.wbd >= -180.0f)) {
    return fault("wbd", real_text(m.wbd),
                 "-180 or more, so that the rotated longitudes span at most 360 degrees");
  }
  if (!(m.sbd > -90.0f)) {
    return fault("sbd", real_text(m.sbd),
                 "a number above -90, so that the rotated latitudes reach no pole");
  }
  return {};
}

void check_grid() {
  const std::string why = grid_fault(model_grids, grid_const);
  if (!why.empty()) failure_stop(log_print_text({why}));
}

}  // namespace prep
