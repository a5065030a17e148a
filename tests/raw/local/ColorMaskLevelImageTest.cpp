/*
 * Checks that level images made for a colour mask share computed tiles through the result cache,
 * and that a local render context derives its bounds and fingerprint from the negative and the
 * settings. Both tests build a negative around a small one-plane stage 3 image that Fill sets to a
 * constant. The cache test runs between the cache's start and stop calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_color_mask_level_image.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/stages/wz_warp_transform.h"
#include "raw/pipe/wz_cache_stage.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/pipe/wz_stage_result_cache.h"

namespace color_mask_level_image_test {

namespace {

const dng_int_rect kArea(0, 0, 48, 64);

// Wraps a tightly packed plane of 48 × 64 = 3072 samples in a pixel buffer. The row step is the
// width and the plane step the whole plane, both counted in samples, not bytes.
void Fill(dng_image& image, uint16 value) {
  std::vector<uint16> samples(size_t(kArea.Width()) * kArea.Height(), value);
  dng_pixel_buffer b;
  b.fArea = kArea;
  b.fRowStep = int32(kArea.Width());
  b.fPlaneStep = int32(samples.size());
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = samples.data();
  image.Put(b);
}

// Reads one pixel through a 1 × 1 buffer. On a cached image this is also what makes the tile
// holding that pixel get computed.
uint16 Sample(const dng_image& image, int32 row, int32 col) {
  uint16 v = 0;
  dng_pixel_buffer b;
  b.fArea = dng_int_rect(row, col, row + 1, col + 1);
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = &v;
  image.Get(b);
  return v;
}

TEST(ColorMaskLevelImage, OnePlaneLevelsShareTheirTiles) {
  // The inner block below destroys the images, the negative and the host before the cache is
  // stopped.
  wz_stage_result_cache_start(0);
  {
    wz_host host;
    std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    auto stage3 = std::make_unique<dng_simple_image>(kArea, 1, ttShort, gDefaultDNGAllocator);
    // The raw pointer stays usable after the move, because the negative then owns the image; it is
    // needed to change the source pixels later.
    dng_simple_image* pixels = stage3.get();
    Fill(*pixels, 13107);  // 0.2
    negative->SetStage3Image(std::move(stage3));
    const wz_params settings;
    dng_digest16 ka, kb;
    dng_int_rect ba, bb;
    const std::unique_ptr<wz_cache_image> a = MakeColorMaskLevelImage(host, *negative, settings, 0, ka, ba);
    const std::unique_ptr<wz_cache_image> b = MakeColorMaskLevelImage(host, *negative, settings, 0, kb, bb);
    EXPECT_EQ(ba, kArea);
    EXPECT_EQ(ka, kb);
    EXPECT_EQ(a->Planes(), 1u);
    // Equal keys must lead to the same backing object, not to two copies with equal content.
    EXPECT_EQ(&a->Backing(), &b->Backing());
    const uint16 first = Sample(*a, 10, 20);
    // 13107 / 65535 is exactly 0.2, so the stored sample should be the gamma-encoded 0.2, give or
    // take one 16-bit step and a small curve error.
    EXPECT_NEAR(first / 65535.0, wz_encode_lab_gamma().Evaluate(0.2), 1.0 / 65535 + 1e-4);
    // The tile computed through the first image is what the second reads:
    // new source pixels do not reach it, as it is not computed again.
    Fill(*pixels, 52428);
    EXPECT_EQ(Sample(*b, 10, 20), first);
    // A level that does not exist is refused with an exception.
    EXPECT_THROW(MakeColorMaskLevelImage(host, *negative, settings, 9, ka, ba), dng_exception);
  }
  wz_stage_result_cache_stop();
}

// A context made from a negative takes the level's bounds and keys its
// renders on the settings' spots (and the transform, when there is one).
TEST(LocalRenderContext, FromANegative) {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  auto stage3 = std::make_unique<dng_simple_image>(kArea, 1, ttShort, gDefaultDNGAllocator);
  Fill(*stage3, 0);
  negative->SetStage3Image(std::move(stage3));
  wz_params settings;
  // Made before the spot is added, while its fingerprint is read afterwards. The two contexts can
  // differ only if the fingerprint reflects the settings as they were at construction.
  const wz_local_render_context none(*negative, &settings, nullptr, 0);
  settings.fAdjust.fRetouch.fSpots.push_back(
      "centerX = 0.5, centerY = 0.5, radius = 0.1, sourceState = sourceInvalid, sourceX = -1, sourceY = -1, "
      "spotType = heal");
  const wz_local_render_context one(*negative, &settings, nullptr, 0);
  EXPECT_EQ(one.Bounds(), kArea);
  EXPECT_NE(one.Fingerprint(), none.Fingerprint());
  wz_retouch_list spots;
  // Parses the same texts again, so the expected value comes from the spot list itself and not
  // from the context under test.
  spots.AppendTexts(settings.fAdjust.fRetouch.fSpots);
  ASSERT_EQ(spots.Count(), 1u);
  dng_digest16 expected = spots.Fingerprint();
  if (one.Transform()) {
    const dng_digest16 t = one.Transform()->Fingerprint();
    // The transform's fingerprint is combined byte by byte with exclusive or; without a transform
    // the spots' fingerprint stands alone.
    for (int i = 0; i < 16; ++i) expected.data[i] ^= t.data[i];
  }
  EXPECT_EQ(one.Fingerprint(), expected);
  // Without settings nothing enters the fingerprint.
  const wz_local_render_context bare(*negative, nullptr, nullptr, 0);
  EXPECT_EQ(bare.Fingerprint(), dng_digest16());
  EXPECT_EQ(bare.Transform(), nullptr);
}

}  // namespace

}  // namespace color_mask_level_image_test
