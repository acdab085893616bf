// Terrain heights of whole runs over flat terrain: every box that receives
// source data ends with the terrain's own height, whatever its mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "casegen/tiles.hpp"
#include "support/program_run.hpp"

namespace prep::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kIm = 11, kJm = 11;

// The reals of the terrain file's one record: heights, then the mask.
std::vector<float> terrain_record(const fs::path& p) {
  const std::string bytes = read_file(p);
  std::int32_t len = 0;
  EXPECT_GE(bytes.size(), 8u);
  if (bytes.size() < 8) return {};
  std::memcpy(&len, bytes.data(), 4);
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(len) + 8);
  if (bytes.size() != static_cast<std::size_t>(len) + 8) return {};
  std::vector<float> v(static_cast<std::size_t>(len) / 4);
  std::memcpy(v.data(), bytes.data() + 4, static_cast<std::size_t>(len));
  return v;
}

// Whether position (i, j) of the im x jm layout is a boundary-frame H point
// or the repeated last column of an even row.
bool frame_position(std::int32_t i, std::int32_t j) {
  if (j <= 2 || j >= kJm - 1) return true;
  const std::int32_t last = j % 2 == 1 ? kIm : kIm - 1;
  return i == 1 || i >= last;
}

// Whether position (i, j) is one of the boundary-frame H points that lie
// within the interior range of compact indices: the last of row 3, the
// first and last of rows 4 to jm-3 and the first of row jm-2.
bool frame_in_interior_range(std::int32_t i, std::int32_t j) {
  const std::int32_t last = j % 2 == 1 ? kIm : kIm - 1;
  if (j == 3) return i == last;
  if (j == kJm - 2) return i == 1;
  return j > 3 && j < kJm - 2 && (i == 1 || i == last);
}

// The grid lies in the north-west block of one compact tile, so every source
// cell under it has the same height. The quadrant means, the silhouette
// height, the mean box height and the valley test then all give that height
// (a quadrant or pair without subpoints adds 0 and is not counted). Without
// sigma the boundary frame has height 0; with sigma it keeps its own. Land
// and water points both occur, and the elevated-water clean-up only turns
// water of 100 m or more into land, keeping the height.
TEST(FlatTerrain, EveryBoxWithDataTakesTheTerrainHeight) {
  const float height = casegen::compact_heights({39, 4}).nw;
  ASSERT_GE(height, 100.0f);
  for (const bool sigma : {false, true}) {
    ScratchDir dir;
    const std::string options = std::string("--im 11 --jm 11 --centre 44.5 11.9 --step 0.02 0.02") +
                                " --seares 8" + (sigma ? " --sigma" : "") + " --tiles compact";
    ASSERT_EQ(make_case_in(CASEGEN_EXE, dir.path(), options), 0) << options;
    ASSERT_TRUE(fs::exists(dir / "tiles/srtm_39_04.asc"));
    const ProgramResult r = run_in(RARERED_EXE, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<float> v = terrain_record(dir / "topo_out.bin");
    ASSERT_EQ(v.size(), static_cast<std::size_t>(2 * kIm * kJm));
    int land = 0, water = 0, frame_land = 0;
    for (std::int32_t j = 1; j <= kJm; ++j) {
      for (std::int32_t i = 1; i <= kIm; ++i) {
        const std::size_t at = static_cast<std::size_t>((j - 1) * kIm + (i - 1));
        const float want = sigma || !frame_position(i, j) ? height : 0.0f;
        EXPECT_EQ(v[at], want) << "sigma " << sigma << " at " << i << "," << j;
        const bool is_land = v[kIm * kJm + at] == 0.0f;
        if (!frame_position(i, j)) {
          (is_land ? land : water) += 1;
        } else if (is_land && frame_in_interior_range(i, j)) {
          ++frame_land;
        }
      }
    }
    EXPECT_GT(land, 0) << "sigma " << sigma;
    EXPECT_GT(water, 0) << "sigma " << sigma;
    // The western frame points are land to the mask builder. Without sigma
    // those of the interior range become water; with sigma the builder's
    // land stands there.
    if (sigma) {
      EXPECT_GT(frame_land, 0);
    } else {
      EXPECT_EQ(frame_land, 0);
    }
  }
}

}  // namespace
}  // namespace prep::test
