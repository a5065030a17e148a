/*
 * Checks when the tone map stage joins a pipe and what it does to the pixels. AppendStage_ToneMap
 * asks a callback for the mask and its statistics, and the tests answer with a synthetic mask of
 * +1 and -1 stops instead of building one from a negative. The first test only appends; the others
 * run the pipe over a fixed scene and compare samples with the scene or with another render. A
 * mask may be coarser than the render but not finer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/input/wz_adjust_params.h"
#include "raw/stages/wz_stage_tone_map.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace tone_map_stage_test {

using namespace raw_stages_test;

namespace {

// 96 rows by 128 columns. Both sides divide by 4, so masks at levels 1 and 2 have whole sizes, 48
// by 64 and 24 by 32.
const dng_int_rect kArea(0, 0, 96, 128);

// Log statistics of a picture around -3 stops whose filtered form spans
// two stops less.
void Stats(wz_image_stats& s1, wz_image_stats& s2) {
  // Equal perceptual means match what ShiftToneMapStats leaves behind. Fields not set here keep
  // their defaults.
  s1.fPerceptualMean = s2.fPerceptualMean = -3.0;
  s1.fP0001 = -10.0, s1.fP9999 = 1.0, s1.fMax = 1.5, s1.fKeptMean = -3.0, s1.fSkewness = 0.8;
  s2.fP0001 = -9.0, s2.fP9999 = 0.0;
}

// A mask image over the level bounds: +1 stop on the left half, -1 on the
// right.
std::unique_ptr<wz_image> MaskImage(const dng_int_rect& bounds) {
  std::vector<real32> m;
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) m.push_back(c < (bounds.l + bounds.r) / 2 ? 1.0f : -1.0f);
  return MakeImage(bounds, 1, ttFloat, m);
}

// The 3 * p term sets the planes apart, so the pixels have colour and a grey result has to come
// from the stage. Samples run from 0.02 to about 0.49.
std::vector<real32> Scene() {
  std::vector<real32> v;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kArea.b; ++r)
      for (int32 c = 0; c < kArea.r; ++c) v.push_back(real32(0.02 + 0.5 * ((r + 2 * c + 3 * p) % 17) / 17.0));
  return v;
}

wz_adjust_params Settings(int32 shadows, int32 highlights, int32 clarity) {
  wz_adjust_params s(wz_defaults_raw);
  s.Set(wz_adjust_param_index_of("Shadows2012"), shadows);
  s.Set(wz_adjust_param_index_of("Highlights2012"), highlights);
  s.Set(wz_adjust_param_index_of("Clarity2012"), clarity);
  return s;
}

// The scene through the stage with the mask made at maskLevel (the render
// at level 0).
std::vector<real32> Render(const wz_adjust_params& settings, uint32 maskLevel, bool toneMapOnly, uint32 threads = 1,
                           uint32 tile = 32) {
  ThreadLimit limit(threads);
  auto image = MakeImage(kArea, 3, ttFloat, Scene());
  auto out = RunPipe(
      *image, 3, wz_buffer_32,
      [&](dng_host&, wz_pipe& pipe) {
        // RunPipe runs the pipe only after this lambda has returned, so the stage must not depend
        // on these two locals while it processes tiles.
        wz_image_stats a, b;
        const bool appended = AppendStage_ToneMap(
            pipe, settings, 0.0, 1.0 / 4096.0, 1.0 / 65536.0, toneMapOnly, 0, kArea,
            [&](uint32) {
              wz_tone_map_mask m;
              m.level = maskLevel;
              // Each level halves both sides: level 2 gives k = 4 and a mask of 24 by 32.
              const int32 k = 1 << maskLevel;
              m.image = MaskImage(dng_int_rect(0, 0, kArea.b / k, kArea.r / k));
              Stats(m.logStats, m.filteredStats);
              return m;
            },
            nullptr, a, b);
        EXPECT_TRUE(appended);
      },
      tile);
  return ReadImage<real32>(*out);
}

}  // namespace

TEST(ToneMapStage, AppendedOnlyWhenNeeded) {
  const struct {
    int32 shadows, highlights, clarity;
    bool needed;
  } cases[] = {
      {0, 0, 0, false}, {0, 0, -40, false},  // negative clarity is not this stage's
      {30, 0, 0, true}, {0, -30, 0, true},  {0, 0, 20, true},
  };
  for (const auto& c : cases) {
    wz_pipe pipe;
    wz_image_stats a, b;
    // Records whether the callback ran: the mask must not be requested when the settings don't
    // need the stage.
    bool asked = false;
    const bool appended = AppendStage_ToneMap(
        pipe, Settings(c.shadows, c.highlights, c.clarity), 0.0, 1.0 / 4096.0, 1.0 / 65536.0, false, 1, kArea,
        [&](uint32 level) {
          asked = true;
          // The callback receives the level of the render, 1 here, and may answer with a coarser
          // mask, as the 2 below does.
          EXPECT_EQ(level, 1u);
          wz_tone_map_mask m;
          m.level = 2;
          m.image = MaskImage(dng_int_rect(0, 0, 24, 32));
          Stats(m.logStats, m.filteredStats);
          return m;
        },
        nullptr, a, b);
    EXPECT_EQ(appended, c.needed) << c.shadows << " " << c.highlights << " " << c.clarity;
    EXPECT_EQ(asked, c.needed);
    // The log statistics reach the caller through a: 1.0 is the value from Stats, 0.0 the
    // untouched default.
    EXPECT_EQ(a.fP9999, c.needed ? 1.0 : 0.0);
  }
  // No mask: no stage; a mask finer than the render: a program error.
  wz_pipe pipe;
  wz_image_stats a, b;
  // The default mask holds no image, which counts as no mask even though Shadows asks for the
  // stage.
  EXPECT_FALSE(AppendStage_ToneMap(
      pipe, Settings(30, 0, 0), 0.0, 1.0 / 4096.0, 1.0 / 65536.0, false, 1, kArea,
      [](uint32) { return wz_tone_map_mask(); }, nullptr, a, b));
  EXPECT_EQ(DngErrorOf([&] {
              AppendStage_ToneMap(
                  pipe, Settings(30, 0, 0), 0.0, 1.0 / 4096.0, 1.0 / 65536.0, false, 1, kArea,
                  [](uint32) {
                    wz_tone_map_mask m;
                    // The level is left at its default, which is finer than the render's level 1.
                    m.image = MaskImage(kArea);
                    return m;
                  },
                  nullptr, a, b);
            }),
            dng_error_program);
}

// Shadows lift where the mask is positive; the mask made at a coarser level
// upsamples to the same constant halves away from their border, for any
// tiling; with the tone-map-only flag every pixel comes out grey.
TEST(ToneMapStage, MaskDrivesTheTiles) {
  const std::vector<real32> scene = Scene();
  const size_t n = size_t(kArea.Width()) * kArea.Height();
  const std::vector<real32> same = Render(Settings(60, 0, 0), 0, false);
  const std::vector<real32> coarse = Render(Settings(60, 0, 0), 2, false);
  // Exact equality: eight threads on tiles of 64 must give the same bits as one thread on tiles of
  // 32.
  EXPECT_EQ(Render(Settings(60, 0, 0), 2, false, 8, 64), coarse);
  uint32 lifted = 0, counted = 0;
  for (int32 r = 0; r < kArea.b; ++r)
    for (int32 c = 0; c < kArea.r; ++c) {
      // Adding n to this index picks the second of the three planes.
      const size_t i = size_t(r) * kArea.Width() + c;
      if (c < 48) {
        ++counted;
        if (same[n + i] > scene[n + i]) ++lifted;
      }
      // The mask changes sign at column 64. One pixel of the level 2 mask covers 4 columns, so
      // upsampling blurs that border; 16 columns on each side are left out.
      if (c >= 48 && c < 80) continue;
      ASSERT_NEAR(coarse[n + i], same[n + i], 1e-5f * std::max(1.0f, same[n + i])) << r << "," << c;
    }
  EXPECT_EQ(lifted, counted);
  const std::vector<real32> grey = Render(Settings(60, 0, 0), 1, true);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(grey[i], grey[n + i]);
    ASSERT_EQ(grey[i], grey[2 * n + i]);
    ASSERT_LE(grey[i], 1.0f);
  }
}

// A painted Shadows2012 of +1 stop alone brings the stage: pixels inside
// its box lift where the mask is positive, pixels outside stay.
TEST(ToneMapStage, LocalShadowsInTheirBox) {
  // Rows 16 to 63 and columns 8 to 39, wholly in the left half, where the mask is +1.
  const dng_int_rect box(16, 8, 64, 40);
  wz_local_corrections lists;
  wz_local_correction painted;
  // fKinds is a bit set with one bit for each kind of correction.
  painted.fKinds = 1u << kWZLocalShadows2012;
  lists.fList[0].push_back(painted);
  auto masks = std::make_shared<wz_local_correction_masks>(
      lists, std::make_shared<raw_pipe_test::BoxMask>(kWZLocalShadows2012, box, 1.0f));
  const std::vector<real32> scene = Scene();
  auto image = MakeImage(kArea, 3, ttFloat, scene);
  auto out = RunPipe(*image, 3, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) {
    wz_image_stats a, b;
    EXPECT_TRUE(AppendStage_ToneMap(
        pipe, Settings(0, 0, 0), 0.0, 1.0 / 4096.0, 1.0 / 65536.0, false, 0, kArea,
        [&](uint32) {
          wz_tone_map_mask m;
          m.image = MaskImage(kArea);
          Stats(m.logStats, m.filteredStats);
          return m;
        },
        masks, a, b));
  });
  const std::vector<real32> result = ReadImage<real32>(*out);
  const size_t n = size_t(kArea.Width()) * kArea.Height();
  for (int32 r = 0; r < kArea.b; ++r)
    for (int32 c = 0; c < kArea.r; ++c) {
      const size_t i = n + size_t(r) * kArea.Width() + c;
      const bool inside = r >= box.t && r < box.b && c >= box.l && c < box.r;
      // Outside the box the stage must leave samples alone in both halves of the mask, so the
      // tolerance covers rounding only; inside, a rise of more than 1% is required.
      if (inside)
        ASSERT_GT(result[i], scene[i] * 1.01f) << r << "," << c;
      else
        ASSERT_NEAR(result[i], scene[i], 2e-6f) << r << "," << c;
    }
}

}  // namespace tone_map_stage_test
