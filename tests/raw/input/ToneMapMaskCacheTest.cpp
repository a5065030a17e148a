#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_tone_map.h"
#include "raw/stages/wz_tone_map_mask.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

const dng_int_rect kArea(0, 0, 48, 64);

// A dark and a bright half, scaled so that a changed picture gives another
// mask.
std::vector<real32> Halves(real32 bright) {
  std::vector<real32> v;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kArea.b; ++r)
      for (int32 c = 0; c < kArea.r; ++c) v.push_back((c < 32 ? 0.01f : bright) * (1.0f + 0.05f * real32(r % 3)));
  return v;
}

std::vector<real32> Pixels(const wz_tone_map_mask& m) {
  EXPECT_NE(m.image, nullptr);
  return m.image ? ReadImage<real32>(*m.image) : std::vector<real32>();
}

// What the maker gives for the negative as it is now.
std::vector<real32> Fresh(wz_host& host, wz_negative& n, const wz_params& params, uint32 level) {
  wz_image_stats a, b;
  real32 sa, sb;
  return ReadImage<real32>(*BuildToneMapMask(host, n, params.fAdjust, level, a, b, sa, sb));
}

}  // namespace

// The mask is made once per level and handed out as copies; changes the
// negative is not told of do not reach it, while new noise settings or a new
// stage-3 image remake it, and other settings do not.
TEST(ToneMapMaskCache, MadeOncePerLevelAndRemadeWhenItsInputsChange) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  auto owned = MakeImage(kArea, 3, ttFloat, Halves(0.6f));
  wz_image* stage3 = owned.get();
  n->SetStage3Image(std::move(owned));
  wz_params params;

  wz_tone_map_mask first = n->MakeToneMapMask(host, params, 0);
  ASSERT_NE(first.image, nullptr);
  EXPECT_EQ(first.level, 0u);
  EXPECT_EQ(first.image->Bounds(), kArea);
  const std::vector<real32> original = Pixels(first);
  EXPECT_EQ(original, Fresh(host, *n, params, 0));
  wz_image_stats logStats, filteredStats;
  real32 sa, sb;
  BuildToneMapMask(host, *n, params.fAdjust, 0, logStats, filteredStats, sa, sb);
  EXPECT_EQ(first.logStats.fPerceptualMean, logStats.fPerceptualMean);
  EXPECT_EQ(first.filteredStats.fP9999, filteredStats.fP9999);

  // A copy: what the caller does with it stays with the caller.
  first.image->SetConstant(0, kArea);
  EXPECT_EQ(Pixels(n->MakeToneMapMask(host, params, 0)), original);

  // Each level has its own mask at its own size.
  const wz_tone_map_mask level1 = n->MakeToneMapMask(host, params, 1);
  EXPECT_EQ(level1.level, 1u);
  EXPECT_EQ(level1.image->Bounds(), n->GetPyramidLevelBounds(1));

  // Pixels changed behind the negative's back: the kept mask is answered,
  // also for settings that do not reach the mask.
  auto changed = MakeImage(kArea, 3, ttFloat, Halves(0.9f));
  stage3->CopyImageArea(*changed, kArea, 0, 3);
  wz_params exposed = params;
  exposed.fAdjust.Set(wz_Exposure2012, 150);
  EXPECT_EQ(Pixels(n->MakeToneMapMask(host, exposed, 0)), original);

  // New noise settings remake it from the picture as it now is.
  wz_params noisy = params;
  noisy.fAdjust.Set(wz_LuminanceSmoothing, 30);
  const std::vector<real32> remade = Pixels(n->MakeToneMapMask(host, noisy, 0));
  EXPECT_NE(remade, original);
  EXPECT_EQ(remade, Fresh(host, *n, noisy, 0));

  // So does a new stage-3 image, at every level.
  n->SetStage3Image(MakeImage(kArea, 3, ttFloat, Halves(0.3f)));
  EXPECT_EQ(Pixels(n->MakeToneMapMask(host, noisy, 0)), Fresh(host, *n, noisy, 0));
  EXPECT_EQ(Pixels(n->MakeToneMapMask(host, noisy, 1)), Fresh(host, *n, noisy, 1));
}

// Levels without an image answer no mask, and renders asking at once all
// get the same one.
TEST(ToneMapMaskCache, NoLevelNoMaskAndConcurrentRequestsAgree) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  const wz_params params;
  EXPECT_EQ(n->MakeToneMapMask(host, params, 0).image, nullptr);
  n->SetStage3Image(MakeImage(kArea, 3, ttFloat, Halves(0.6f)));
  EXPECT_EQ(n->MakeToneMapMask(host, params, kWZPyramidLevels).image, nullptr);

  std::vector<std::vector<real32>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got)
    threads.emplace_back([&] {
      wz_host own;
      g = ReadImage<real32>(*n->MakeToneMapMask(own, params, 2).image);
    });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(got[0], Fresh(host, *n, params, 2));
}
