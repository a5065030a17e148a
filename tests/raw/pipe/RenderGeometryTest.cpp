/*
 * Checks the geometry a render works out before it touches pixels: the source-to-destination
 * matrix, the pyramid level to read, and the flags and settings that follow from it. The negatives
 * carry sizes but no written samples, since the checks concern extents alone. The table-driven
 * tests build a fresh host, negative and settings per row, because computing the geometry writes
 * back into the settings and the level passed in. Expectations are therefore read after the call,
 * from its result and from those two arguments together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_render_geometry.h"
#include "tests/support/ErrorCode.h"

namespace {

std::unique_ptr<wz_negative> Negative(wz_host& host, int32 rows, int32 cols) {
  std::unique_ptr<wz_negative> n = wz_negative::Make(host);
  n->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, rows, cols), 1, ttShort));
  // The crop takes width before height, while the rectangle above takes rows before columns;
  // swapping them would give a 400 by 600 image a crop 600 high.
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(cols), 1), dng_unsigned_rational(uint32(rows), 1));
  return n;
}

}  // namespace

TEST(RenderGeometry, MatrixAndMeasure) {
  const dng_matrix m = wz_render_geometry_matrix(dng_int_rect(10, 20, 110, 220), dng_int_point(50, 400), nullptr);
  EXPECT_EQ(affine_transform_point({10, 20}, m), dng_point_real64(0, 0));
  EXPECT_EQ(affine_transform_point({110, 220}, m), dng_point_real64(50, 400));
  // Swaps v and h on the area taken as a unit square. The corner (100, 0) is (1, 0) there, becomes
  // (0, 1) and lands at (0, 200); a swap in pixels would give (0, 100).
  const dng_matrix flip = dng_matrix_3by3(0, 1, 0, 1, 0, 0, 0, 0, 1);
  const dng_matrix f = wz_render_geometry_matrix(dng_int_rect(0, 0, 100, 200), dng_int_point(100, 200), &flip);
  EXPECT_EQ(affine_transform_point({100, 0}, f), dng_point_real64(0, 200));
  const dng_matrix one = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_DOUBLE_EQ(wz_render_scale_measure(one, one, one), 1.0);
  // The measure is the root of the summed squares of the combined linear part, over the root of 2
  // so that identity gives 1. Here m scales by 0.5 and 2, the last matrix doubles both to 1 and 4,
  // and m's translation plays no part.
  EXPECT_DOUBLE_EQ(wz_render_scale_measure(m, one, dng_matrix_3by3(2, 0, 0, 0, 2, 0, 0, 0, 1)),
                   std::hypot(1.0, 4.0) / std::sqrt(2.0));
  // Nothing is divided by an empty side.
  EXPECT_EQ(DngErrorOf([] { wz_render_geometry_matrix(dng_int_rect(5, 5, 5, 9), dng_int_point(10, 10), nullptr); }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([] { wz_render_geometry_matrix(dng_int_rect(0, 0, 5, 9), dng_int_point(0, 10), nullptr); }),
            dng_error_bad_format);
  const wz_render_param_block block = wz_render_param_block_init();
  EXPECT_EQ(block.fValues[0], 0.0);
  // This is exactly 1/4096, a power of two, so comparing without a tolerance is sound.
  EXPECT_EQ(block.fValues[29], 0.000244140625);
}

// A destination at the full extent keeps the level; much smaller ones move to
// coarser levels until the mapping shrinks by no more than 64, or the levels
// run out.
TEST(RenderGeometry, LevelsByScale) {
  struct Case {
    int32 rows, cols;
    dng_int_point full, destination;
    uint32 level;
    bool downscale, upscale, reduced;
    real64 extra = 1.0;  // a further shrinking of the mapping
  };
  // For {1, 1} the measure at level 0 is about 1/471; it doubles with each level, through 1/235
  // and 1/118, to 1/59 at level 3, the first within 1/64. In the last row the extra matrix drives
  // the level but sets neither scale flag.
  for (const Case& k : {
           Case{400, 600, {400, 600}, {400, 600}, 0, false, false, false},
           Case{400, 600, {400, 600}, {800, 1200}, 0, false, true, false},
           Case{400, 600, {400, 600}, {4, 6}, 1, true, false, true},
           Case{400, 600, {400, 600}, {1, 1}, 3, true, false, true},
           Case{64, 64, {64, 64}, {64, 64}, 5, false, false, true, 1e-4},
       }) {
    wz_host host;
    const auto negative = Negative(host, k.rows, k.cols);
    wz_params settings;
    uint32 level = 0;
    const dng_matrix extra = dng_matrix_3by3(k.extra, 0, 0, 0, k.extra, 0, 0, 0, 1);
    const wz_render_geometry g = wz_render_compute_geometry(*negative, settings, k.full, k.destination, level, &extra);
    EXPECT_EQ(level, k.level) << k.destination.v;
    EXPECT_EQ(g.fDownscale, k.downscale);
    EXPECT_EQ(g.fUpscale, k.upscale);
    EXPECT_EQ(settings.fOutput.fReducedRender != 0, k.reduced);
    EXPECT_EQ(g.fLevelSwitchAllowed, !k.reduced);
    EXPECT_EQ(g.fSourceArea, negative->GetPyramidLevelBounds(level));
    // The row ending at level 5 ran out of levels: 1e-4 times 32 is 0.0032, still below 1/64.
    if (k.level < 5) {
      EXPECT_GE(g.fScaleMeasure, 1.0 / 64);
    }
  }
  wz_host host;
  const auto negative = Negative(host, 400, 600);
  wz_params settings;
  // Starting above level 0 is enough to rule out switching, even with a destination at the full
  // extent.
  uint32 level = 1;
  EXPECT_FALSE(
      wz_render_compute_geometry(*negative, settings, {400, 600}, {400, 600}, level, nullptr).fLevelSwitchAllowed);
  level = 0;
  EXPECT_EQ(DngErrorOf([&] {
              wz_render_compute_geometry(*negative, settings, {400, 600}, {0, 6}, level, nullptr);
            }),
            dng_error_bad_format);
}

// The level a sized render starts from, and who chooses levels.
TEST(RenderGeometry, SizedRenderPlan) {
  struct Case {
    uint32 size;
    real64 scale;
    bool forbid;
    uint32 level;
    bool allowLevels;
  };
  // The level is the coarsest whose longer side still reaches size times scale: 1600 halves to 400
  // at level 2, which serves both 400 at 1.0 and 200 at 2.0. Size 10 stops at level 5, 50 pixels
  // long, although a further halving would still reach it.
  for (const Case& k : {
           Case{1000, 1.0, false, 0, true},  // above level 1's longer side of 800
           Case{400, 1.0, false, 2, false},  // a quarter: levels 1 and 2 both reach it
           Case{200, 2.0, false, 2, false},  // the scale counts
           Case{1000, 1.0, true, 0, false},  // the negative forbids reduced levels
           Case{10, 1.0, false, 5, false},
       }) {
    wz_host host;
    const auto negative = Negative(host, 1200, 1600);
    // At size 1000 the level is 0 with or without this; what it changes is that the plan turns
    // level choice off and marks the render reduced.
    negative->SetForbidsReducedLevels(k.forbid);
    wz_params settings;
    // A scale other than 1 shows that the plan replaces it in its own settings.
    settings.fOutput.fScale = 0.5;
    const wz_sized_render_plan plan = wz_plan_render_at_size(*negative, settings, k.size, k.scale, true);
    EXPECT_EQ(plan.fLevel, k.level) << k.size;
    EXPECT_EQ(plan.fSettings.fOutput.fAllowLevels != 0, k.allowLevels) << k.size;
    EXPECT_EQ(plan.fSettings.fOutput.fReducedRender != 0, !k.allowLevels) << k.size;
    EXPECT_EQ(plan.fSettings.fOutput.fScale, 1.0);
  }
  wz_host host;
  // With no stage 3 image set there is no extent to plan from, so the call must fail.
  const std::unique_ptr<wz_negative> empty = wz_negative::Make(host);
  EXPECT_EQ(DngErrorOf([&] { wz_plan_render_at_size(*empty, wz_params(), 100, 1.0, false); }), dng_error_bad_format);
}

// Full resolution: settings that let the render choose its level and do not
// mark it reduced, a negative that is no preview rendition, level 0 read.
TEST(RenderGeometry, FullResolution) {
  struct Case {
    const char* what;
    bool preview;
    uint8_t allowLevels, reduced;
    // The level passed in, not the one expected back: the 4-row destination starts at 0 and is
    // moved to level 1, which costs it full resolution.
    uint32 level;
    int32 destination;
    bool full;
  };
  for (const Case& k : {
           Case{"a full render", false, 1, 0, 0, 400, true},
           Case{"a preview rendition", true, 1, 0, 0, 400, false},
           Case{"a reduced render", false, 1, 1, 0, 400, false},
           Case{"levels not to be chosen", false, 0, 0, 0, 400, false},
           Case{"a render from level 1", false, 1, 0, 1, 400, false},
           Case{"a downscale to level 0's", false, 1, 0, 0, 100, true},
           Case{"a downscale past 1/64", false, 1, 0, 0, 4, false},
       }) {
    SCOPED_TRACE(k.what);
    wz_host host;
    const auto negative = Negative(host, 400, 600);
    negative->SetIsPreview(k.preview);
    wz_params settings;
    settings.fOutput.fAllowLevels = k.allowLevels;
    settings.fOutput.fReducedRender = k.reduced;
    uint32 level = k.level;
    const wz_render_geometry g = wz_render_compute_geometry(*negative, settings, {400, 600},
                                                            {k.destination, k.destination * 3 / 2}, level, nullptr);
    EXPECT_EQ(g.fFullResolution, k.full);
    // Must follow the call, as it reads the settings and level the call may have changed; the flag
    // and the separate test have to agree on that final state.
    EXPECT_EQ(g.fFullResolution, wz_full_resolution(wz_settings_ask_full_resolution(settings), *negative, level));
  }
}
