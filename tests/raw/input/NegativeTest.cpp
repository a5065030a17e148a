// The negative's crop area and scale factor at each pyramid level.
#include <gtest/gtest.h>

#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

namespace {

// A crop that runs past the bottom or right edge slides back and keeps its size: rows 150 to 250
// of a 203-row image move up by 47 to 103..203, and columns 100 to 180 move left by 30 to 70..150.
// A crop larger than the image becomes the whole image.
TEST(Negative, CropAreasAndScaleFactorsPerLevel) {
  const struct {
    const char* what;
    uint32 cropTop, cropLeft, cropRows, cropCols;
    dng_int_rect level0;
  } cases[] = {
      {"inside", 10, 20, 100, 80, dng_int_rect(10, 20, 110, 100)},
      {"past the corner", 150, 100, 100, 80, dng_int_rect(103, 70, 203, 150)},
      {"larger than the image", 0, 0, 400, 400, dng_int_rect(0, 0, 203, 150)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wz_host host;
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, 203, 150), 1, ttShort));
    // Origin and size take the horizontal value first, while dng_int_rect takes top before left.
    negative->SetDefaultCropOrigin(dng_unsigned_rational(c.cropLeft, 1), dng_unsigned_rational(c.cropTop, 1));
    negative->SetDefaultCropSize(dng_unsigned_rational(c.cropCols, 1), dng_unsigned_rational(c.cropRows, 1));
    const dng_int_rect crop = negative->CropAreaForLevel(0);
    EXPECT_EQ(crop, c.level0);
    EXPECT_EQ(dng_int_rect_intersection(crop, dng_int_rect(0, 0, 203, 150)), crop);
    const real64 finalW = negative->FinalWidth(), finalH = negative->FinalHeight();
    // The factor is the geometric mean of the horizontal and vertical ratios of crop to final
    // size.
    EXPECT_NEAR(negative->LevelScaleFactor(0), std::sqrt(crop.Width() / finalW * (crop.Height() / finalH)), 1e-12);
    // Each level halves the one before, sizes rounded up.
    int32 rows = 203, cols = 150;
    // The crop counts only at level 0. From level 1 on the area is the whole reduced image: 203 by
    // 150 gives 102 by 75, then 51 by 38.
    for (uint32 level = 1; level < kWZPyramidLevels; ++level) {
      rows = (rows + 1) / 2;
      cols = (cols + 1) / 2;
      const dng_int_rect whole(0, 0, rows, cols);
      EXPECT_EQ(negative->CropAreaForLevel(level), whole) << level;
      EXPECT_NEAR(negative->LevelScaleFactor(level), std::sqrt(whole.Width() / finalW * (whole.Height() / finalH)),
                  1e-12)
          << level;
    }
    // kWZPyramidLevels is one past the last level and yields an empty area, not an error.
    EXPECT_TRUE(negative->CropAreaForLevel(kWZPyramidLevels).IsEmpty());
  }

  // A final size of 0 would divide by zero.
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, 20, 20), 1, ttShort));
  negative->SetDefaultCropSize(dng_unsigned_rational(0, 1), dng_unsigned_rational(20, 1));
  try {
    // Reaching the next line means that nothing was thrown. An exception of another type would
    // escape the handler and fail the test too.
    negative->LevelScaleFactor(1);
    FAIL() << "no error for a final width of 0";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_bad_format);
  }
}

// DefaultsKind is read before and after both setters, so the change from 1 to 2 is pinned for the
// pair of them, not for either alone.
TEST(Negative, SourceFieldsStartUnknownAndRenderedFilesDefaultAsRendered) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  EXPECT_EQ(negative->SourcePhotometric(), -1);
  EXPECT_EQ(negative->SourceBitsPerSample(), 0u);
  EXPECT_TRUE(negative->IsRaw());
  EXPECT_EQ(negative->DefaultsKind(), 1u);
  EXPECT_EQ(negative->NoiseProfileAdjust().fISOShift, 0.0);
  EXPECT_EQ(negative->NoiseProfileAdjust().fNoiseScale, 1.0);
  EXPECT_EQ(negative->NoiseProfileAdjust().fMode, 0u);
  negative->SetSourceKind(wz_source_jpeg);
  negative->SetRendered(true);
  EXPECT_FALSE(negative->IsRaw());
  EXPECT_EQ(negative->DefaultsKind(), 2u);
  EXPECT_EQ(negative->SourceKind(), 2u);
}

}  // namespace
