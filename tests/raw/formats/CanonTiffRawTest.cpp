// The EOS-1D and EOS-1Ds raw TIFF reader over written files: the two-row
// frame decoded to the mosaic, what it refuses, the low-ISO exposure, and
// the white balance from the recorded temperature and its shift.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_canon_tiff.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_white_balance.h"
#include "tests/support/CanonTiffRawWriter.h"
#include "tests/support/RawReaderRun.h"

namespace {

using kestrin_test::CanonTiffRawRecipe;

CanonTiffRawRecipe Eos1Ds(uint32 iso) {
  CanonTiffRawRecipe r;
  r.model = "Canon EOS-1Ds";
  r.modelID = 0x80000167;
  r.width = 4082;
  r.height = 2718;
  r.iso = iso;
  return r;
}

TEST(CanonTiffRawReader, FrameRowsBecomeTwoMosaicRows) {
  CanonTiffRawRecipe r;
  std::mt19937 rng(4);
  r.mosaic.resize(size_t(r.width) * r.height);
  for (uint16& v : r.mosaic) v = uint16(rng() % 3000);
  r.mosaic[12345] = 4000;
  r.whiteBalance = 9;
  r.temperature = 5000;
  r.shift = 3;
  const auto read = kestrin_test::RunRawReader(ReadCanonTIFFRawNegative, kestrin_test::WriteCanonTiffRaw(r));
  ASSERT_TRUE(read.negative) << read.error;
  ASSERT_NE(read.negative->Stage1Image(), nullptr);
  EXPECT_EQ(kestrin_test::ImageSamples(*read.negative->Stage1Image()), r.mosaic);
  // A single bright sample is not the clipping level: the estimate stays at
  // the top of the rest.
  EXPECT_LT(read.negative->GetLinearizationInfo()->fWhiteLevel[0], 4000.0);
  EXPECT_EQ(read.negative->DefaultCropOriginH().AsReal64(), 16.0);
  EXPECT_EQ(read.negative->DefaultCropSizeV().AsReal64(), 1648.0);
  // 5000 K moved by three amber-blue steps of 5 mireds.
  const dng_temperature_tint white(read.negative->CameraWhiteXY());
  EXPECT_NEAR(white.Temperature(), 1.0e6 / (200.0 - 15.0), 2.0);
}

TEST(CanonTiffRawReader, ShiftedTemperatureStaysInRange) {
  struct Case {
    real64 temperature, steps, expected;
  };
  // 40 steps would take 5000 K to 0 mireds, and further to negative ones.
  const Case cases[] = {
      {5000, 0, 5000}, {5000, 10, 1.0e6 / 150}, {5000, 40, 50000}, {5000, 50, 50000}, {5000, -400, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    EXPECT_NEAR(wz_canon_shifted_temperature(c.temperature, c.steps), c.expected, 1e-6);
  }
}

TEST(CanonTiffRawReader, RefusesShortDataAndOtherFrames) {
  struct Case {
    const char* name;
    uint32 rawBytes;
    uint32 bits;
    bool read;
  };
  const Case cases[] = {{"512 KiB after the offset", 0x80000, 12, true},
                        {"a byte less", 0x80000 - 1, 12, false},
                        {"14-bit components", 0x90000, 14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanonTiffRawRecipe r;
    r.rawBytes = c.rawBytes;
    r.bits = c.bits;
    const auto read = kestrin_test::RunRawReader(ReadCanonTIFFRawNegative, kestrin_test::WriteCanonTiffRaw(r), false);
    EXPECT_EQ(bool(read.negative), c.read);
    EXPECT_EQ(read.error, 0);
  }
  CanonTiffRawRecipe other;
  other.model = "Canon EOS 20D";
  other.modelID = 0x80000175;
  EXPECT_FALSE(
      kestrin_test::RunRawReader(ReadCanonTIFFRawNegative, kestrin_test::WriteCanonTiffRaw(other), false).negative);
}

TEST(CanonTiffRawReader, Eos1DsAtIso50LosesExposure) {
  const auto at50 =
      kestrin_test::RunRawReader(ReadCanonTIFFRawNegative, kestrin_test::WriteCanonTiffRaw(Eos1Ds(50)), false);
  const auto at100 =
      kestrin_test::RunRawReader(ReadCanonTIFFRawNegative, kestrin_test::WriteCanonTiffRaw(Eos1Ds(100)), false);
  ASSERT_TRUE(at50.negative) << at50.error;
  ASSERT_TRUE(at100.negative) << at100.error;
  EXPECT_NEAR(at50.negative->BaselineExposure() - at100.negative->BaselineExposure(), -0.65, 0.005);
  EXPECT_EQ(at50.negative->DefaultCropOriginH().AsReal64(), 9.0);
  EXPECT_EQ(at50.negative->DefaultCropSizeH().AsReal64(), 4064.0);
}

}  // namespace
