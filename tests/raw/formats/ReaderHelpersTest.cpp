// The helpers the format readers share: centred crops and calibration
// matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

namespace {

// The origin is half of what the crop leaves over, rounded down: a crop of 151 in 200 leaves 49,
// so it starts at 24. A crop larger than the image is cut to the image and starts at 0.
TEST(ReaderHelpers, CentredCropStaysInsideTheImage) {
  wz_host host;
  const struct {
    real64 cropH, cropV;
    int32 width, height;
    uint32 originH, originV, sizeH, sizeV;
  } cases[] = {
      {150, 80, 200, 100, 25, 10, 150, 80},
      {149.6, 79.4, 200, 100, 25, 10, 150, 79},  // rounded sizes halve the rest
      {151, 80, 200, 100, 24, 10, 151, 80},
      {300, 80, 200, 100, 0, 10, 200, 80},  // wider than the image: clipped, origin 0
      {150, 120, 200, 100, 25, 0, 150, 100},
      {10, 10, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cropH << " x " << c.cropV << " in " << c.width << " x " << c.height);
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    // Sizes go in as tenths, so 149.6 is stored as 1496/10 and the helper has a real fraction to
    // round.
    negative->SetDefaultCropSize(dng_unsigned_rational(uint32(c.cropH * 10), 10),
                                 dng_unsigned_rational(uint32(c.cropV * 10), 10));
    wz_center_default_crop(*negative, dng_int_point(c.height, c.width));
    EXPECT_EQ(negative->DefaultCropOriginH(), dng_unsigned_rational(c.originH, 1));
    EXPECT_EQ(negative->DefaultCropOriginV(), dng_unsigned_rational(c.originV, 1));
    // Adding 0.5 before the cast rounds to the nearest integer, so 79.4 is compared as 79.
    EXPECT_EQ(uint32(negative->DefaultCropSizeH().AsReal64() + 0.5), c.sizeH);
    EXPECT_EQ(uint32(negative->DefaultCropSizeV().AsReal64() + 0.5), c.sizeV);
  }
}

TEST(ReaderHelpers, CalibrationOnlyForTheChannelCount) {
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(3);
  // A 4 x 4 matrix does not fit three channels. It must be ignored as a whole, leaving the
  // signature empty as well.
  wz_set_calibration_matrices(*negative, dng_matrix(4, 4));
  EXPECT_TRUE(negative->CameraCalibration1().IsEmpty());
  EXPECT_STREQ(negative->CameraCalibrationSignature().Get(), "");

  wz_set_calibration_rgb(*negative, 1.23456, 1.0, 0.87654);
  EXPECT_STREQ(negative->CameraCalibrationSignature().Get(), "com.kelbo");
  // The three factors land on the diagonal, rounded to four decimals: 1.23456 becomes 1.2346 and
  // 0.87654 becomes 0.8765. Both calibration matrices receive the same values.
  const dng_matrix_3by3 expected(1.2346, 0, 0, 0, 1, 0, 0, 0, 0.8765);
  for (const dng_matrix* m : {&negative->CameraCalibration1(), &negative->CameraCalibration2()}) {
    ASSERT_EQ(m->Rows(), 3u);
    for (uint32 i = 0; i < 9; ++i) EXPECT_NEAR((*m)[i / 3][i % 3], expected[i / 3][i % 3], 1e-15);
  }
}

}  // namespace
