// The Samsung reader: its per-family areas and crops by picture size, the
// white levels and exposure rules at the smart-range ISO, calibration, and
// written files of the plain, 16-bit and packed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_samsung_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/NefWriter.h"
#include "tests/support/SrwWriter.h"

namespace samsung_raw_test {

namespace {

using kestrin_test::SrwRecipe;

// Multiplying the index by a large odd constant scatters neighbouring samples, so shifted or
// swapped ones show up in a comparison, while every run gives the same data. The remainder keeps
// values within 0 to maximum inclusive: index 1 gives 40503, which for a maximum of 4095 becomes
// 3639. The maximum must fit in 16 bits.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16(((i * 2654435761u) >> 16) % (maximum + 1));
  return m;
}

using Read = kestrin_test::RawReaderRun;

// With image false the reader still recognises the file and fills in the negative, but is not
// asked for samples, so tests of metadata can use files whose data is a mere stub.
Read ReadFile(const std::string& file, bool image = true) {
  return kestrin_test::RunRawReader(ReadSamsungNegative, file, image);
}

// An NX10 file of 80 x 24 plain 12-bit samples.
SrwRecipe NX10(std::vector<uint16>& truth) {
  // The dimensions come from the recipe's defaults. The samples handed back through truth are the
  // ones packed into the file, so a caller that changes the width or height must rebuild both.
  SrwRecipe r;
  truth = Mosaic(r.width, r.height, 4095);
  r.data = kestrin_test::TiffPlain12(truth);
  return r;
}

TEST(SamsungRaw, TheFilesOwnPatternComesFirst) {
  // The shared check supplies the CFA pattern and gets back a complete file. The samples play no
  // part in it, so truth stays local to the callback.
  kestrin_test::ExpectTheFilesOwnPatternFirst(ReadSamsungNegative, [](const std::string& cfa) {
    std::vector<uint16> truth;
    SrwRecipe r = NX10(truth);
    r.cfa = cfa;
    return kestrin_test::WriteSrw(r);
  });
}

// Crops are centred in the family's full area and then moved by its origin. EX1 3:2 leaves 2500 -
// 2432 = 68 rows, half of which plus the top of 10 gives 44. NX200 changes crop only above a ratio
// of 1.6: 4000 / 2500 keeps 3648 rows, while 4001 / 2500 gets 3080, starting at 15 + 284 = 299.
// WB2000 takes its origin from the sensor area at ISO 1250, but uses 52, 25 at ISO 1600.
TEST(SamsungRaw, AreasAndCropsByPictureSize) {
  struct Case {
    const char* what;
    int32 code;
    uint32 width, length;
    dng_int_rect sensor;  // t, l, b, r
    uint32 w, h, iso;
    bool taken;
    uint32 cropH, cropV, originH, originV;
  };
  // Its 2500 rows decide the EX1 cases: a 2432-row crop fits, and the 2736-row square does not and
  // is refused.
  const dng_int_rect ex1Sensor(10, 4, 2510, 3652);  // 3648 x 2500
  for (const Case& c : {
           Case{"EX1 unlisted size: the sensor area", 315, 3700, 2600, dng_int_rect(12, 4, 500, 900), 640, 480, 100,
                true, 896, 488, 4, 12},
           Case{"EX1 3:2", 315, 3700, 2600, ex1Sensor, 3648, 2432, 100, true, 3648, 2432, 4, 44},
           Case{"EX1 1920 x 1080", 315, 3700, 2600, ex1Sensor, 1920, 1080, 100, true, 3648, 2052, 4, 234},
           Case{"EX1 square", 315, 3700, 2600, ex1Sensor, 2736, 2736, 100, false, 0, 0, 0, 0},
           Case{"EX1 crop taller than the sensor area", 315, 3700, 2600, dng_int_rect(10, 4, 2400, 3652), 3648, 2432,
                100, false, 0, 0, 0, 0},
           Case{"NX10 1:1 refused", 319, 4700, 3100, dng_int_rect(2, 8, 100, 100), 3056, 3056, 100, false, 0, 0, 0, 0},
           Case{"NX10 16:9", 319, 4700, 3100, dng_int_rect(2, 8, 100, 100), 3872, 2176, 100, true, 4592, 2584, 12, 246},
           Case{"NX100 1:1", 322, 4700, 3100, dng_int_rect(4, 8, 100, 100), 3056, 3056, 100, true, 3056, 3056, 782, 10},
           Case{"NX100 other sizes", 322, 4700, 3100, dng_int_rect(4, 8, 100, 100), 640, 480, 100, true, 4592, 3056, 14,
                10},
           Case{"NX100 narrower than its area", 322, 4600, 3100, dng_int_rect(4, 8, 100, 100), 640, 480, 100, false, 0,
                0, 0, 0},
           Case{"NX200 exactly 1.6", 323, 5600, 3700, dng_int_rect(2, 46, 100, 100), 4000, 2500, 100, true, 5472, 3648,
                35, 15},
           Case{"NX200 above 1.6", 323, 5600, 3700, dng_int_rect(2, 46, 100, 100), 4001, 2500, 100, true, 5472, 3080,
                35, 299},
           Case{"NX200 square", 324, 5600, 3700, dng_int_rect(2, 46, 100, 100), 3648, 3648, 100, true, 3648, 3648, 947,
                15},
           Case{"NX200 no picture size", 325, 5600, 3700, dng_int_rect(2, 46, 100, 100), 0, 0, 100, true, 5472, 3648,
                35, 15},
           Case{"WB2000 ISO 1600 recentred", 326, 3720, 2790, dng_int_rect(0, 0, 2700, 3600), 640, 480, 1600, true,
                3600, 2700, 52, 25},
           Case{"WB2000 ISO 1250", 326, 3720, 2790, dng_int_rect(5, 3, 2705, 3603), 640, 480, 1250, true, 3600, 2700, 3,
                5},
       }) {
    wz_samsung_layout l;
    ASSERT_EQ(wz_samsung_layout_for(c.code, c.width, c.length, c.sensor, c.w, c.h, c.iso, l), c.taken) << c.what;
    // A declined layout has no crop to compare; the zeros in those rows are only fillers.
    if (!c.taken) continue;
    EXPECT_EQ(l.cropH, c.cropH) << c.what;
    EXPECT_EQ(l.cropV, c.cropV) << c.what;
    EXPECT_EQ(l.originH, c.originH) << c.what;
    EXPECT_EQ(l.originV, c.originV) << c.what;
  }
  wz_samsung_layout l;
  // The resulting area is larger than the sensor rectangle passed in: it reaches row 24, the last
  // of the frame, and column 70, where the rectangle stops at 20 and 60.
  ASSERT_TRUE(wz_samsung_layout_for(319, 80, 24, dng_int_rect(2, 8, 20, 60), 4592, 3056, 100, l));
  EXPECT_EQ(l.area, dng_int_rect(2, 8, 24, 70));
  EXPECT_EQ(l.phase, 2u);
  EXPECT_FALSE(wz_samsung_layout_for(316, 80, 24, dng_int_rect(2, 8, 20, 60), 4592, 3056, 100, l));  // GX-1S

  // For the NX families, ISO 800 still belongs to the lower white level and 801 is the first to
  // get the full 12-bit 4095. The EX1 value lies far above 12 bits, since its samples can be
  // 16-bit words.
  EXPECT_EQ(wz_samsung_white_level(319, 800), 3750u);
  EXPECT_EQ(wz_samsung_white_level(322, 801), 4095u);
  EXPECT_EQ(wz_samsung_white_level(323, 800), 3750u);
  EXPECT_EQ(wz_samsung_white_level(315, 3200), 15600u);
  EXPECT_EQ(wz_samsung_white_level(326, 100), 3700u);
}

// Smart range halves the ISO before the rules are applied and adds one stop of exposure with half
// the shadow scale. ISO 3200 is then treated as 1600: white 4095 and a rise of 1.0 + 0.2 = 1.2.
// ISO 1600 is treated as 800: white 3750 and a rise of 1.0. At 801 without smart range the white
// level changes but the exposure does not.
TEST(SamsungRaw, SmartRangeHalvesTheIsoForWhiteAndExposure) {
  struct Case {
    uint32 iso, smartRange;
    uint32 white;
    double exposureRise, shadow;
  };
  std::vector<uint16> truth;
  // Exposure of the unchanged recipe. The cases are measured against it, so the model's own
  // baseline does not enter the expected numbers.
  const double base = [&] {
    SrwRecipe r = NX10(truth);
    return ReadFile(kestrin_test::WriteSrw(r)).negative->BaselineExposure();
  }();
  for (const Case& c : {Case{3200, 1, 4095, 1.2, 0.5}, Case{1600, 1, 3750, 1.0, 0.5}, Case{1600, 0, 4095, 0.2, 1},
                        Case{800, 0, 3750, 0, 1}, Case{801, 0, 4095, 0, 1}}) {
    SrwRecipe r = NX10(truth);
    r.iso = c.iso;
    r.smartRange = c.smartRange;
    const Read got = ReadFile(kestrin_test::WriteSrw(r));
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << c.iso << " " << got.error;
    EXPECT_EQ(got.negative->WhiteLevel(0), c.white) << c.iso << " " << c.smartRange;
    EXPECT_NEAR(got.negative->BaselineExposure() - base, c.exposureRise, 1e-6) << c.iso << " " << c.smartRange;
    EXPECT_NEAR(got.negative->ShadowScaleR().AsReal64(), c.shadow, 1e-6) << c.iso;
    EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == truth) << c.iso;
    // The same area that the layout function gives for code 319 and an 80 x 24 frame, here carried
    // through to the negative.
    EXPECT_EQ(got.negative->GetLinearizationInfo()->fActiveArea, dng_int_rect(2, 8, 24, 70));
    // An NX10 always gets the identity calibration, ratios or not.
    EXPECT_TRUE(got.negative->CameraCalibration1().NotEmpty());
  }
}

TEST(SamsungRaw, RecognitionDeclinesWhatIsNotItsOwn) {
  std::vector<uint16> truth;
  // The unchanged recipe has to be accepted first; otherwise the refusals below could come from
  // something other than the one change each case makes.
  ASSERT_TRUE(ReadFile(kestrin_test::WriteSrw(NX10(truth)), false).negative);
  struct Case {
    const char* what;
    SrwRecipe recipe;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh NX10 recipe, so changes do not build up from one case to the
  // next.
  auto add = [&](const char* what, auto change) {
    SrwRecipe r = NX10(truth);
    change(r);
    cases.push_back({what, r});
  };
  add("GX-1S", [](SrwRecipe& r) { r.model = "GX-1S"; });
  add("another model", [](SrwRecipe& r) { r.model = "NX300"; });
  add("10 bits", [](SrwRecipe& r) { r.bits = 10; });
  add("no sensor area",
      [](SrwRecipe& r) { r.sensorArea[0] = r.sensorArea[1] = r.sensorArea[2] = r.sensorArea[3] = 0; });
  // Element 2 is the right edge, and 81 is one column beyond the 80 stored.
  add("a sensor area wider than the data", [](SrwRecipe& r) { r.sensorArea[2] = 81; });
  // 72 lies within the 80 stored columns but beyond column 70, where the family's area ends.
  add("a sensor area outside the family's area", [](SrwRecipe& r) { r.sensorArea[2] = 72; });
  add("an NX10 1:1 picture", [](SrwRecipe& r) { r.pictureSize[0] = r.pictureSize[1] = 3056; });
  for (const Case& c : cases) {
    const Read got = ReadFile(kestrin_test::WriteSrw(c.recipe), false);
    // Declining means no negative and no error, which sets it apart from a file that is recognised
    // but damaged.
    EXPECT_EQ(got.error, 0) << c.what;
    EXPECT_FALSE(got.negative) << c.what;
  }
}

TEST(SamsungRaw, WbTwoThousandGainAndSixteenBitData) {
  // 0xA060 is no gain that any tag table names (its values look like a
  // temperature): whatever it holds, the WB2000 keeps the gain of 1.
  for (const double stored : {1.0, 2.0, 35.0}) {
    SrwRecipe r;
    r.model = "WB2000";
    r.width = 3720;
    r.height = 2790;
    r.sensorArea[0] = 0, r.sensorArea[1] = 2, r.sensorArea[2] = 3700, r.sensorArea[3] = 2780;
    r.pictureSize[0] = 640, r.pictureSize[1] = 480;
    r.gain = stored;
    r.data = std::string(64, '\0');  // not read: no image wanted
    const Read got = ReadFile(kestrin_test::WriteSrw(r), false);
    ASSERT_TRUE(got.negative) << stored << " " << got.error;
    // The reference is the same file with a stored gain of 0. Exact equality is right here, as an
    // ignored value cannot cause even a rounding difference.
    const Read plain = [&] {
      SrwRecipe p = r;
      p.gain = 0;
      return ReadFile(kestrin_test::WriteSrw(p), false);
    }();
    ASSERT_TRUE(plain.negative) << plain.error;
    EXPECT_EQ(got.negative->BaselineExposure(), plain.negative->BaselineExposure()) << stored;
    EXPECT_EQ(got.negative->ShadowScaleR().AsReal64(), plain.negative->ShadowScaleR().AsReal64()) << stored;
  }
  // The EX1's 32769 data: 16-bit little-endian words.
  SrwRecipe ex1;
  ex1.model = "EX1";
  ex1.width = 64, ex1.height = 40;
  ex1.bits = 12;
  // Both EX1 files below carry this compression and 12 bits; only the data differs. The reader
  // therefore has to tell 16-bit words from packed rows by the data, and the white level follows
  // from that choice.
  ex1.compression = 32769;
  ex1.sensorArea[0] = 0, ex1.sensorArea[1] = 2, ex1.sensorArea[2] = 58, ex1.sensorArea[3] = 22;
  // Samples run up to the white level of 15600, so a read that kept only 12 bits would fail.
  const std::vector<uint16> truth = Mosaic(ex1.width, ex1.height, 15600);
  ex1.data = kestrin_test::SrwPlain16(truth);
  const Read got = ReadFile(kestrin_test::WriteSrw(ex1));
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == truth);
  EXPECT_EQ(got.negative->WhiteLevel(0), 15600u);
  // The crop is the sensor area itself: columns 0 to 58 give the width, and its top edge, 2, the
  // vertical origin.
  EXPECT_EQ(got.negative->DefaultCropSizeH().AsReal64(), 58);
  EXPECT_EQ(got.negative->DefaultCropOriginV().AsReal64(), 2);
  // The cameras' 32769 rows: 12 bits packed with a pad byte after every
  // ten samples, white at 12 bits; cut short, end of file.
  const std::vector<uint16> twelve = Mosaic(ex1.width, ex1.height, 4095);
  ex1.data = kestrin_test::SrwPadded12(twelve, ex1.width, ex1.height);
  const Read packed = ReadFile(kestrin_test::WriteSrw(ex1));
  ASSERT_TRUE(packed.negative && packed.negative->Stage1Image()) << packed.error;
  EXPECT_TRUE(kestrin_test::ImageSamples(*packed.negative->Stage1Image()) == twelve);
  EXPECT_EQ(packed.negative->WhiteLevel(0), 4095u);
  const std::string whole = kestrin_test::WriteSrw(ex1);
  // Losing the last seven bytes must end in an error, not in a silent decline or a partly filled
  // image.
  EXPECT_EQ(ReadFile(whole.substr(0, whole.size() - 7)).error, dng_error_end_of_file);
}

TEST(SamsungRaw, TheKeyDeciphersLevelsBlacksAndLensData) {
  // The note holds the values under 0xA020's key; the parse gives them back.
  std::vector<uint16> truth;
  SrwRecipe r = NX10(truth);
  // The four levels are in R, G, G, B order, and the parse keeps red and blue divided by green:
  // 900 / 512 and 700 / 512.
  r.wbLevels[0] = 900, r.wbLevels[1] = r.wbLevels[2] = 512, r.wbLevels[3] = 700;
  r.blacks[0] = 128, r.blacks[1] = 129, r.blacks[2] = 130, r.blacks[3] = 131;
  // Mixed signs check that negative numbers survive the key as signed 32-bit values.
  const int32 distortion[8] = {-3, 2, 7, -9, 1, 0, -5, 4};
  std::copy_n(distortion, 8, r.distortion);
  // The entries include 0 and 65535, the two ends of the 16-bit range, where a slip in the key
  // arithmetic or a signed read would show.
  r.caRadius = {10, 20}, r.caRed = {10001, 65535}, r.caBlue = {0, 9999};
  wz_host host;
  const std::unique_ptr<wz_info> info = kestrin_test::ParseFile(host, kestrin_test::WriteSrw(r));
  // A reference into the parsed info, so info has to stay alive for the checks below.
  const wz_shared& s = info->Shared();
  EXPECT_DOUBLE_EQ(s.fSamsungWBRatios[0], 900.0 / 512);
  EXPECT_DOUBLE_EQ(s.fSamsungWBRatios[1], 700.0 / 512);
  // The four blacks all differ, so a mix-up in their order would be caught.
  for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(s.fMakerBlackLevel[i], 128.0 + i) << i;
  for (uint32 i = 0; i < 8; ++i) EXPECT_EQ(s.fSamsungLens.fDistortion[i], distortion[i]) << i;
  EXPECT_EQ(s.fSamsungLens.fCARadius, r.caRadius);
  EXPECT_EQ(s.fSamsungLens.fCARed, r.caRed);
  EXPECT_EQ(s.fSamsungLens.fCABlue, r.caBlue);
}

TEST(SamsungRaw, PackedNxTwoHundredDataAndItsCalibration) {
  // The NX200's area needs 5574 x 3672 samples; both calibration cases
  // read one written file, the second with its ratios set.
  const uint32 width = 5574, height = 3672;
  SrwRecipe r;
  r.model = "NX200";
  r.width = width, r.height = height;
  r.sensorArea[0] = 46, r.sensorArea[1] = 2, r.sensorArea[2] = 5574, r.sensorArea[3] = 3672;
  const std::vector<uint16> truth = Mosaic(width, height, 4095);
  r.data = kestrin_test::SrwPacked12(truth, width, height);
  // Lens data, stored under the key as the cameras store it: the distortion
  // k0 = 1, k2 = 4e-8 and a table of three radii.
  const int32 distortion[8] = {1, 0, 0, 0, 4, -8, 0, 0};
  std::copy_n(distortion, 8, r.distortion);
  r.caRadius = {100, 1500, 3300};
  // Red rises from 10000 with the radius while blue falls by the same steps, so mixing up the two
  // planes would give a different correction.
  r.caRed = {10000, 10004, 10010};
  r.caBlue = {10000, 9996, 9990};
  Read got = ReadFile(kestrin_test::WriteSrw(r));
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == truth);
  // The deciphered lens data reaches the opcode: one three-plane warp.
  ASSERT_EQ(got.negative->OpcodeList3().Count(), 1u);
  // No ratios (0): no reader calibration for this family.
  EXPECT_TRUE(got.negative->CameraCalibration1().IsEmpty());
  // Ratios R / G = 3045 / 1024 and B / G = 1536 / 1024: (1.1, 1, 0.9).
  r.wbLevels[0] = 3045, r.wbLevels[1] = r.wbLevels[2] = 1024, r.wbLevels[3] = 1536;
  got = ReadFile(kestrin_test::WriteSrw(r));
  ASSERT_TRUE(got.negative) << got.error;
  // Taken only after the second read, because assigning to got replaces the negative that the
  // reference points into.
  const dng_matrix& cal = got.negative->CameraCalibration1();
  ASSERT_TRUE(cal.NotEmpty());
  // The tolerance of 1e-4 leaves room for factors rounded to four decimals.
  EXPECT_NEAR(cal[0][0], 3.271484375 * 1024 / 3045, 1e-4);
  EXPECT_NEAR(cal[2][2], 1.350341796875 * 1024 / 1536, 1e-4);
}

}  // namespace

}  // namespace samsung_raw_test
