// The Epson R-D1 reader over written files: the packed samples, crop
// origins by model, the white-balance correction by light source, and the
// files it leaves to others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "raw/formats/wz_epson.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/EpsonWriter.h"
#include "tests/support/PreviewJpeg.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::EpsonRecipe;

// The width and height are those of the stored frame, while the image size is the smaller area the
// crop is worked out from. The mosaic must hold width * height samples; zeros do where a test
// doesn't look at them.
EpsonRecipe Recipe(const char* model, uint32 width, uint32 height, uint32 imageWidth = 3008,
                   uint32 imageHeight = 2000) {
  EpsonRecipe r;
  r.model = model;
  r.width = width;
  r.height = height;
  r.imageWidth = imageWidth;
  r.imageHeight = imageHeight;
  r.mosaic.assign(size_t(width) * height, 0);
  return r;
}

TEST(EpsonReader, PackedSamplesLevelsAndCentredCrop) {
  EpsonRecipe r = Recipe("R-D1", 3024, 2016);
  r.mosaic = kestrin_test::EpsonMosaic(r.width, r.height);
  const auto read = kestrin_test::RunRawReader(ReadEpsonNegative, kestrin_test::WriteEpson(r));
  ASSERT_TRUE(read.negative) << read.error;
  ASSERT_NE(read.negative->Stage1Image(), nullptr);
  EXPECT_EQ(kestrin_test::ImageSamples(*read.negative->Stage1Image()), r.mosaic);
  const dng_linearization_info& l = *read.negative->GetLinearizationInfo();
  // The samples have 12 bits, so the largest is 4095.
  EXPECT_EQ(l.fWhiteLevel[0], 4095.0);
  // The four black levels differ, so swapped rows and columns of the 2 x 2 pattern would show. The
  // indices are row, column and plane.
  EXPECT_EQ(l.fBlackLevel[0][0][0], 64.0);
  EXPECT_EQ(l.fBlackLevel[0][1][0], 65.0);
  EXPECT_EQ(l.fBlackLevel[1][0][0], 66.0);
  EXPECT_EQ(l.fBlackLevel[1][1][0], 67.0);
  // Half of the frame's spare samples lie on each side: (3024 - 3008) / 2 = 8 and (2016 - 2000) /
  // 2 = 8.
  EXPECT_EQ(read.negative->DefaultCropOriginH().AsReal64(), 8.0);
  EXPECT_EQ(read.negative->DefaultCropOriginV().AsReal64(), 8.0);
  EXPECT_EQ(read.negative->DefaultCropSizeH().AsReal64(), 3008.0);
}

TEST(EpsonReader, CropOriginsByModel) {
  struct Case {
    const char* model;
    uint32 width, height, imageWidth, imageHeight;
    real64 h, v;
  };
  // For R-D1 and R-D1s the crop is centred, so a 64 x 40 frame with a 32 x 20 image starts at 16,
  // 10. For R-D1x the origin is 23, 15 whatever the size, which is why it appears with two frames.
  const Case cases[] = {{"R-D1s", 3024, 2016, 3008, 2000, 8, 8},
                        {"R-D1", 64, 40, 32, 20, 16, 10},
                        {"R-D1x", 3024, 2016, 3008, 2000, 23, 15},
                        {"R-D1x", 64, 40, 32, 20, 23, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width));
    const auto read = kestrin_test::RunRawReader(
        ReadEpsonNegative, kestrin_test::WriteEpson(Recipe(c.model, c.width, c.height, c.imageWidth, c.imageHeight)),
        false);
    ASSERT_TRUE(read.negative) << read.error;
    EXPECT_EQ(read.negative->DefaultCropOriginH().AsReal64(), c.h);
    EXPECT_EQ(read.negative->DefaultCropOriginV().AsReal64(), c.v);
  }
}

TEST(EpsonReader, FluorescentLightRaisesTheMultipliersOthersLowerThem) {
  struct Case {
    uint32 lightSource;
    real64 factor;
  };
  // Only light source 2 divides by 0.86; the others multiply by 0.97.
  for (const Case& c : {Case{2, 1 / 0.86}, Case{1, 0.97}, Case{0, 0.97}}) {
    SCOPED_TRACE(c.lightSource);
    EpsonRecipe r = Recipe("R-D1", 64, 40, 60, 40);
    r.lightSource = c.lightSource;
    const auto read = kestrin_test::RunRawReader(ReadEpsonNegative, kestrin_test::WriteEpson(r), false);
    ASSERT_TRUE(read.negative) << read.error;
    const dng_vector& neutral = read.negative->CameraNeutral();
    ASSERT_EQ(neutral.Count(), 3u);
    // The neutral is the reciprocal of the corrected multiplier. For light source 2 the red one is
    // 2 / 0.86, about 2.326, so the neutral is 0.43; with 0.97 it is 1 / 1.94, about 0.515.
    EXPECT_NEAR(neutral[0], 1.0 / (2.0 * c.factor), 1e-6);
    EXPECT_NEAR(neutral[2], 1.0 / (1.5 * c.factor), 1e-6);
  }
}

TEST(EpsonReader, APreviewReadTakesTheMakerNotesJPEG) {
  EpsonRecipe r = Recipe("R-D1", 64, 40, 60, 40);
  r.preview = kestrin_test::PreviewJpeg(96, 64);
  const auto got = kestrin_test::RunRawReaderFor(ReadEpsonNegative, kestrin_test::WriteEpson(r),
                                                 [](wz_host& host) { kestrin_test::WantEmbeddedPreview(host); });
  ASSERT_TRUE(got.negative) << got.error;
  EXPECT_EQ(got.negative->Stage1Image(), nullptr);  // the preview ends the read
  EXPECT_EQ(kestrin_test::KeptPreview(*got.negative), r.preview);
}

TEST(EpsonReader, LeavesFilesThatAreNotItsKind) {
  // An image 65 wide can't fit in a stored frame of 64, and the second recipe differs only in its
  // model name.
  EpsonRecipe tooLarge = Recipe("R-D1", 64, 40, 65, 40);
  EpsonRecipe otherCamera = Recipe("R-D2", 64, 40, 60, 40);
  for (const EpsonRecipe* r : {&tooLarge, &otherCamera}) {
    const auto read = kestrin_test::RunRawReader(ReadEpsonNegative, kestrin_test::WriteEpson(*r), false);
    EXPECT_FALSE(read.negative);
    // Declining a file is not an error: the result is null and nothing is thrown, which leaves the
    // file to other readers.
    EXPECT_EQ(read.error, 0);
  }
  // Strips cut short: end of file once the pixels are wanted.
  EpsonRecipe cut = Recipe("R-D1", 64, 40, 60, 40);
  // One of the 40 rows is missing, so the strip ends before the last row is read.
  cut.storedRows = 39;
  EXPECT_EQ(kestrin_test::RunRawReader(ReadEpsonNegative, kestrin_test::WriteEpson(cut)).error, dng_error_end_of_file);
}

}  // namespace
