#include "prep/topo/terrain/mainprog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"
#include "support/log_capture.hpp"
#include "support/working_dir.hpp"

namespace {

using prep::Array;
using prep::CompactIndex;
using prep::MaskBuilder;

// First and last compact index of row j.
std::int32_t row_first(std::int32_t im, std::int32_t j) {
  return im * (j - 1) - (j - 1) / 2 + 1;
}
std::int32_t row_last(std::int32_t im, std::int32_t j) {
  return im * j - j / 2;
}

struct Frame {
  Array<std::int32_t> khli, khhi;
  Array<float> hbm2;
  Frame(std::int32_t im, std::int32_t jm) : khli(jm), khhi(jm) {
    prep::boundary_frame(im, jm, im * jm - jm / 2, khli, khhi, hbm2);
  }
};

TEST(BoundaryFrame, InteriorMaskIsOneInsideTheFrameOnly) {
  struct Size {
    std::int32_t im, jm;
  };
  for (const Size s : {Size{5, 7}, Size{4, 8}, Size{6, 9}}) {
    const Frame f(s.im, s.jm);
    ASSERT_EQ(f.hbm2.size(), static_cast<std::size_t>(s.im * s.jm - s.jm / 2));
    for (std::int32_t j = 1; j <= s.jm; ++j) {
      EXPECT_EQ(f.khli(j), row_first(s.im, j) + 1) << j;
      EXPECT_EQ(f.khhi(j), row_last(s.im, j) - 1) << j;
      for (std::int32_t k = row_first(s.im, j); k <= row_last(s.im, j); ++k) {
        const bool inner =
            j >= 3 && j <= s.jm - 2 && k != row_first(s.im, j) && k != row_last(s.im, j);
        EXPECT_EQ(f.hbm2(k), inner ? 1.0f : 0.0f) << "im " << s.im << " jm " << s.jm << " k " << k;
      }
    }
  }
}

TEST(BoundaryFrame, SmallGrids) {
  // jm = 5: exactly the im-2 inner points of row 3.
  const Frame five(6, 5);
  std::vector<std::int32_t> ones;
  for (std::int32_t k = 1; k <= 28; ++k) {
    if (five.hbm2(k) == 1.0f) ones.push_back(k);
  }
  EXPECT_EQ(ones, (std::vector<std::int32_t>{13, 14, 15, 16}));
  // jm = 4: no row qualifies.
  const Frame four(6, 4);
  for (float v : four.hbm2.span()) EXPECT_EQ(v, 0.0f);
}

TEST(MaskDispatch, SeaResCompared) {
  using Kind = MaskBuilder::Kind;
  struct Case {
    float seares;
    Kind kind;
    std::int32_t idim, jdim;
  };
  const Case cases[] = {
      {2.0f, Kind::gridded_file, 4501, 2101},
      {4.0f, Kind::gridded_file, 5400, 2700},
      {8.0f, Kind::gridded_file, 2700, 1350},
      {3.0f, Kind::tile_mosaic, 0, 0},
      {5.0f, Kind::none, 0, 0},
      {2.5f, Kind::none, 0, 0},
      {0.0f, Kind::none, 0, 0},
      {std::nextafter(2.0f, 3.0f), Kind::none, 0, 0},
      {-8.0f, Kind::none, 0, 0},
      {std::numeric_limits<float>::quiet_NaN(), Kind::none, 0, 0},
  };
  for (const Case& c : cases) {
    const MaskBuilder b = prep::mask_builder_for(c.seares);
    EXPECT_EQ(b.kind, c.kind) << c.seares;
    if (c.kind == Kind::gridded_file) {
      EXPECT_EQ(b.idim, c.idim) << c.seares;
      EXPECT_EQ(b.jdim, c.jdim) << c.seares;
    }
  }
}

// im 5, jm 7: rows 1..7 start at 1, 6, 10, 15, 19, 24, 28; imjm 32; the
// interior range is 11..22.
TEST(FrameMaskRule, FramePointsOfTheInteriorRangeBecomeWater) {
  const std::int32_t im = 5, jm = 7, imjm = 32;
  const Frame f(im, jm);
  const CompactIndex ci = CompactIndex::make(im, imjm);
  ASSERT_EQ(ci.khl22, 11);
  ASSERT_EQ(ci.khh22, 22);
  for (const bool sigma : {false, true}) {
    Array<float> smk(imjm);  // all land, as a builder could leave it
    prep::boundary_frame_mask_rule(ci, f.hbm2, sigma, smk);
    // Frame points of the interior range: the last of row 3 (14), the first
    // and last of row 4 (15, 18) and the first of row 5 (19).
    for (std::int32_t k = 1; k <= imjm; ++k) {
      const bool to_water = !sigma && (k == 14 || k == 15 || k == 18 || k == 19);
      EXPECT_EQ(smk(k), to_water ? 1.0f : 0.0f) << "sigma " << sigma << " k " << k;
    }
  }
  // Water stays water and inner land stays land.
  Array<float> smk(imjm);
  for (std::int32_t k = 1; k <= imjm; ++k) smk(k) = k % 2 == 0 ? 1.0f : 0.0f;
  prep::boundary_frame_mask_rule(ci, f.hbm2, false, smk);
  for (std::int32_t k : {11, 12, 13, 16, 17, 20, 21, 22}) {
    EXPECT_EQ(smk(k), k % 2 == 0 ? 1.0f : 0.0f) << k;
  }
}

// seares cannot be a NaN in a configuration file; a key left out keeps the
// value its member holds, so the run here starts from a NaN.
TEST(Mainprog, AnUnusableSeaResStopsAfterTheTilesWithD10) {
  prep::test::InScratchDir dir;
  prep::reset_shared_records();
  casegen::Settings s;
  s.grid.im = 7;
  s.grid.jm = 7;
  s.grid.tph0d = 42.5f;
  s.grid.tlm0d = 12.5f;
  s.grid.dlmd = s.grid.dphd = 0.02f;
  std::string zovin = casegen::zovin_text(s);
  const auto at = zovin.find("seares = ");
  ASSERT_NE(at, std::string::npos);
  zovin.erase(at, zovin.find(',', at) + 1 - at);
  casegen::write_text_file("ZOVIN", zovin);
  casegen::write_text_file("DRIM.nml", casegen::drim_text());

  prep::test::LogCapture log;
  prep::zov_commons();
  prep::surface.seares = std::numeric_limits<float>::quiet_NaN();
  log.clear();
  prep::RunEnd end{-1, {}};
  try {
    prep::mainprog();
  } catch (const prep::RunEnd& e) {
    end = e;
  }
  EXPECT_EQ(end.status, prep::kExitFailure);
  const std::vector<std::string> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind(" BAD VALUE FOR SEARES!!!!!! ", 0), 0u) << lines.back();
  EXPECT_EQ(end.report, lines.back() + "\n");
  bool filled = false;
  for (const std::string& l : lines) filled = filled || l == " Preenchendo arquivo:";
  EXPECT_TRUE(filled) << "the tile was not looked up";
  EXPECT_FALSE(std::filesystem::exists("ZEFF"));
  // Step 4: cos and sin of tph0d times 0.01745329 in place of the configuration's.
  EXPECT_EQ(prep::grid_const.ctph0, prep::cos32(42.5f * 0.01745329f));
  EXPECT_EQ(prep::grid_const.stph0, prep::sin32(42.5f * 0.01745329f));
  prep::reset_shared_records();
}

}  // namespace
