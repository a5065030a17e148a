/*
 * Runs the moire stage over a synthetic image whose red and blue alternate about green from pixel
 * to pixel, and compares the result with the untouched pattern. Moire() ties the helpers together:
 * it builds settings and a box mask with the same amount, runs the stage in tiles, and returns
 * samples in the plane, row, column order that At() indexes. Further tests ask the stage for its
 * radii and check when AppendMoireStages adds stages to a pipe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_moire.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace moire_stage_test {

using namespace raw_stages_test;

namespace {

// Used both as the index into fValues and as the bit position in fKinds, so the amount and the
// flag announcing it have to agree.
constexpr uint32 kMoire = 14;
constexpr int32 kRows = 120, kCols = 140;
const dng_int_rect kArea(0, 0, kRows, kCols);

// Grey with a fine colour pattern: R and B swing about G in opposition,
// the colour moire of a fine repetitive subject.
real32 Sample(int32 r, int32 c, uint32 p) {
  const real32 g = 0.4f + 0.001f * real32(c);
  if (p == 1) return g;
  // At (0, 0) the sum is even, so red is 0.4 - 0.08 = 0.32 and blue 0.48; at (0, 1) the signs
  // swap. Neighbouring differences cancel, so a wide average of them is close to zero.
  const real32 swing = ((r + c) & 1) ? 0.08f : -0.08f;
  return g + (p == 0 ? swing : -swing);
}

std::unique_ptr<wz_image> Pattern() {
  std::vector<real32> s;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) s.push_back(Sample(r, c, p));
  return MakeImage(kArea, 3, ttFloat, s);
}

wz_params MoireSettings(real32 amount) {
  wz_params p;
  wz_local_correction c;
  c.fValues[kMoire] = amount;
  c.fKinds = 1u << kMoire;
  p.fAdjust.fLocal.fList[0].push_back(c);
  return p;
}

std::shared_ptr<const wz_local_correction_masks> Masks(const wz_params& p, const dng_int_rect& box, real32 amount) {
  return std::make_shared<const wz_local_correction_masks>(
      p.fAdjust.fLocal, std::make_shared<raw_pipe_test::BoxMask>(kMoire, box, amount));
}

std::vector<real32> Moire(real32 amount, const dng_int_rect& box, uint32 tile = 64) {
  const wz_params p = MoireSettings(amount);
  const auto out = RunPipe(
      *Pattern(), 3, wz_buffer_32,
      [&](dng_host&, wz_pipe& pipe) { AppendStage_Moire(pipe, 1.0, Masks(p, box, amount)); }, tile);
  return ReadImage<real32>(*out);
}

real32 At(const std::vector<real32>& s, int32 r, int32 c, uint32 p) { return s[(size_t(p) * kRows + r) * kCols + c]; }

}  // namespace

TEST(MoireStage, RadiiGrowWithTheLevelScale) {
  const wz_params p = MoireSettings(1.0f);
  const wz_stage_moire full(1.0, Masks(p, kArea, 1.0f));
  EXPECT_EQ(full.MinRadius(), 5);
  EXPECT_EQ(full.MaxRadius(), 50);
  const wz_stage_moire half(0.5, Masks(p, kArea, 1.0f));
  // Half of 5 is 2.5, which becomes 3; at scale 0.01 both radii stop at 1 instead of reaching 0.
  EXPECT_EQ(half.MinRadius(), 3);
  EXPECT_EQ(half.MaxRadius(), 25);
  const wz_stage_moire tiny(0.01, Masks(p, kArea, 1.0f));
  EXPECT_EQ(tiny.MinRadius(), 1);
  EXPECT_EQ(tiny.MaxRadius(), 1);
  wz_stage_moire grown(1.0, Masks(p, kArea, 1.0f));
  // Each side moves out by the largest radius, 50: top 10 - 50 = -40, right 40 + 50 = 90.
  EXPECT_EQ(grown.SrcArea(dng_int_rect(10, 20, 30, 40)), dng_int_rect(-40, -30, 80, 90));
}

TEST(MoireStage, MaskedColourDifferencesAreSmoothedAndGreenKept) {
  const std::vector<real32> src = ReadImage<real32>(*Pattern());
  const dng_int_rect box(30, 40, 90, 100);
  // Amount 0.25 or more replaces the differences outright (with radius 16
  // at 0.25 and 50 at 1); the pattern's mean difference is about 0.
  for (const real32 amount : {0.25f, 1.0f}) {
    const std::vector<real32> out = Moire(amount, box);
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        const bool inside = r >= box.t && r < box.b && c >= box.l && c < box.r;
        // Green must match exactly inside the box too, because the colour differences are measured
        // against it.
        ASSERT_EQ(At(out, r, c, 1), At(src, r, c, 1));
        for (const uint32 p : {0u, 2u}) {
          const real32 d = At(out, r, c, p) - At(out, r, c, 1);
          if (inside)
            ASSERT_LT(std::fabs(d), 0.08f * 0.1f) << amount << " at " << r << "," << c;
          else
            ASSERT_EQ(At(out, r, c, p), At(src, r, c, p));
        }
      }
  }
  // A small amount only moves the differences part of the way.
  const std::vector<real32> out = Moire(0.1f, box);
  // The box's centre. Amount 0.1 is 0.4 of the 0.25 that replaces fully, so 0.6 of the swing,
  // 0.048, should remain.
  const real32 d = At(out, 60, 70, 0) - At(out, 60, 70, 1);
  EXPECT_NEAR(std::fabs(d), 0.08f * 0.6f, 0.08f * 0.1f);
}

TEST(MoireStage, UnmaskedTilesAndTileSizesLeaveNoTrace) {
  const std::vector<real32> src = ReadImage<real32>(*Pattern());
  EXPECT_EQ(Moire(0.0f, kArea), src);
  const dng_int_rect box(10, 10, 70, 90);
  // The box crosses the edges of 32-pixel tiles, so exact equality shows that results don't depend
  // on where tiles meet.
  EXPECT_EQ(Moire(0.5f, box, 32), Moire(0.5f, box, 128));
}

TEST(MoireStage, AppendedOnlyForLocalMoireOnColourNegatives) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(0.5, 1.0, 0.8));
  const wz_params with = MoireSettings(0.5f), without;
  const auto masks = Masks(with, kArea, 0.5f);
  {
    wz_pipe pipe;
    EXPECT_FALSE(AppendMoireStages(host, pipe, *n, without, 1.0, masks));
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
  wz_pipe pipe;
  ASSERT_TRUE(AppendMoireStages(host, pipe, *n, with, 1.0, masks));
  // Balance, log encoding, moire, decoding, balance undone.
  EXPECT_EQ(pipe.StageCount(), 5u);
  // The flag stays set on this negative, so this check has to follow the successful append.
  n->SetIsPreview(true);
  wz_pipe preview;
  EXPECT_FALSE(AppendMoireStages(host, preview, *n, with, 1.0, masks));
  // A separate negative, so that the refusal comes from its single channel and not from the
  // preview flag.
  wz_negative grey(host);
  grey.SetColorChannels(1);
  wz_pipe mono;
  EXPECT_FALSE(AppendMoireStages(host, mono, grey, with, 1.0, masks));
}

}  // namespace moire_stage_test
