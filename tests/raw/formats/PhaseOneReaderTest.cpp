// The Phase One reader on written IIQ files: which files it takes, the crop,
// exposure and noise it sets per model group and ISO, orientation, the
// calibration block's colour factors and the decoded image with its opcodes.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_image.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_phase_one_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/PhaseOneCalibrationWriter.h"
#include "tests/support/PhaseOneFileWriter.h"
#include "tests/support/RawReaderRun.h"

namespace phase_one_reader_test {

namespace {

using kestrin_test::PhaseOneFileRecipe;
using kestrin_test::RunRawReader;
using kestrin_test::WritePhaseOneFile;

// A camera as these tests write it. RecipeOf leaves the code out of the recipe, so changing it
// here does not change the written file; it serves to look up the model's defaults in the exposure
// test.
struct Model {
  const char* make;
  const char* name;
  uint32 code, width, height;
};
constexpr Model kH20{"Phase One", "H20", 298, 4134, 4128};
constexpr Model kP45Plus{"Phase One", "P45+", 310, 7308, 5494};
constexpr Model kIQ160{"Phase One", "IQ160", 313, 9036, 6760};
constexpr Model kIQ180{"Phase One", "IQ180", 314, 10380, 7816};
constexpr Model kIQ180Binned{"Phase One", "IQ180", 314, 5216, 3932};
constexpr Model kCredo60Binned{"Leaf", "Credo 60", 123, 4544, 3416};
constexpr Model kCredo60{"Leaf", "Credo 60", 123, 9036, 6784};

// Fields not set here keep the recipe's own defaults, and the mosaic stays empty, so a recipe from
// here suits header reads but not a full decode.
PhaseOneFileRecipe RecipeOf(const Model& m, int32 sensorMode = -1) {
  PhaseOneFileRecipe r;
  r.make = m.make;
  r.model = m.name;
  r.width = m.width;
  r.height = m.height;
  r.sensorMode = sensorMode;
  return r;
}

// The header alone: the reader stops before the data.
std::unique_ptr<wz_negative> ReadHeader(const PhaseOneFileRecipe& r, int32* error = nullptr) {
  kestrin_test::RawReaderRun run = RunRawReader(ReadPhaseOneNegative, WritePhaseOneFile(r), false);
  // A caller that passes an error pointer judges the code itself. Otherwise an error is recorded
  // here without stopping the test, so such callers still have to assert that the negative is not
  // null.
  if (error)
    *error = run.error;
  else
    EXPECT_EQ(run.error, 0);
  // The negative is a member of a local, which a return does not move implicitly, and a unique_ptr
  // cannot be copied.
  return std::move(run.negative);
}

// A negative with only the model's defaults, to measure the reader's changes from.
std::unique_ptr<wz_negative> Defaults(uint32 code) {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  wz_apply_model_defaults(host, *negative, code);
  return negative;
}

}  // namespace

TEST(PhaseOneReader, TakesKnownModelsInTheirSensorSize) {
  struct Case {
    const char* what;
    Model model;
    int32 sensorMode;
    // The height replaces the model's own, so that one model can be tried on both sides of its row
    // range.
    uint32 height, format;
    bool taken;
  };
  // The size and the sensor mode have to agree: the binned size is refused in mode 0 and the full
  // size in mode 1. For the IQ160, 6759 rows are one too few and 6785 are too many.
  const Case cases[] = {
      {"IQ160 within its row range", kIQ160, 0, 6770, 0, true},
      {"IQ160 a row short of the range", kIQ160, 0, 6759, 0, false},
      {"IQ160 past the range", kIQ160, 0, 6785, 0, false},
      {"Credo 60 binned in its binned size", kCredo60Binned, 1, 3416, 0, true},
      {"binned size without the binned mode", kCredo60Binned, 0, 3416, 0, false},
      {"full size in the binned mode", kCredo60, 1, 6784, 0, false},
      {"the binned mode does not bin a P45+", kP45Plus, 1, 5494, 0, true},
      {"compressed rows", kIQ180, 0, 7816, 3, true},
      {"compressed rows through a tone map", kIQ180, 0, 7816, 5, true},
      {"bit-exchanged samples", kIQ180, 0, 7816, 2, true},
      {"format 1", kIQ180, 0, 7816, 1, false},
      {"format 4", kIQ180, 0, 7816, 4, false},
      {"a model of no group", {"Phase One", "P50", 0, 7308, 5494}, 0, 5494, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseOneFileRecipe r = RecipeOf(c.model, c.sensorMode);
    r.height = c.height;
    r.format = c.format;
    int32 error = 0;
    std::unique_ptr<wz_negative> negative = ReadHeader(r, &error);
    // A file the reader does not take is no failure: it gives a null negative with error 0. The
    // error is therefore expected to be 0 in the refused cases too.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(negative != nullptr, c.taken);
    if (negative) {
      EXPECT_STREQ(negative->Metadata().SourceMIME().Get(), "image/x-phaseone-raw");
    }
  }

  // A TIFF file without the header block, or with a damaged signature.
  std::string file = WritePhaseOneFile(RecipeOf(kIQ180));
  // Only this byte differs from a file of the kind taken above, so the signature alone causes the
  // refusal.
  file[22] = 'x';  // the signature's "a"
  EXPECT_EQ(RunRawReader(ReadPhaseOneNegative, file, false).negative, nullptr);
}

TEST(PhaseOneReader, ExposureAndNoiseFollowTheGroupAndISO) {
  struct Case {
    const char* what;
    Model model;
    int32 sensorMode;
    uint32 iso;
    // The factor by which the exposure is expected to rise: the baseline exposure grows by log2(u)
    // and the baseline noise by sqrt(u).
    real64 u;  // 0: nothing changes
    // In the cases that set it, this is u rounded to the nearest whole number: 1.4 gives 1 and 2.8
    // gives 3. A 0 means that the model's default shadow scale stays.
    uint32 shadowDenominator;
    wz_noise_profile_adjust adjust;
    real64 sharpness;
  };
  // The IQ180's u follows the ISO from 1.06 at 35 to 2.12 at 70. The binned case's 3.0286 is 1.06
  // * 100 / 35, not the 6.06 that a straight proportion would give for 200. Its ISO shift of -2 is
  // log2(200 / 800).
  const Case cases[] = {
      {"P45+ at ISO 100", kP45Plus, -1, 100, 0, 0, {}, 1},
      {"P45+ at ISO 200", kP45Plus, -1, 200, 2, 2, {}, 1},
      {"IQ180 at ISO 35", kIQ180, 0, 35, 1.06, 1, {0.0, std::sqrt(1.06), 0}, 1},
      {"IQ180 at ISO 70", kIQ180, 0, 70, 2.12, 2, {0.0, std::sqrt(2.12), 0}, 1},
      {"IQ180 binned at ISO 800 counts 200",
       kIQ180Binned,
       1,
       800,
       3.028571428571429,
       3,
       {-2.0, std::sqrt(3.028571428571429), 0},
       1},
      {"Credo 60 binned at ISO 50 counts 12", kCredo60Binned, 1, 50, 2.8, 3, {0.0, std::sqrt(2.8), 1}, 0.6},
      {"Credo 60 at ISO 50", kCredo60, 0, 50, 1.4, 1, {0.0, std::sqrt(1.4), 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseOneFileRecipe r = RecipeOf(c.model, c.sensorMode);
    r.iso = c.iso;
    std::unique_ptr<wz_negative> negative = ReadHeader(r);
    ASSERT_TRUE(negative);
    // The same code's defaults are the base, so the differences below come from the reader and not
    // from the model's own values.
    std::unique_ptr<wz_negative> base = Defaults(c.model.code);
    // With 1 in place of 0, log2 gives 0 and sqrt gives 1, so the same checks then demand
    // unchanged values.
    const real64 u = c.u > 0 ? c.u : 1.0;
    // Rounding to hundredths can be off by 0.005, which the tolerance just covers: log2(1.06) is
    // 0.084 and is kept as 0.08.
    EXPECT_NEAR(negative->BaselineExposure(), base->BaselineExposure() + std::log2(u), 0.006);  // kept in hundredths
    EXPECT_NEAR(negative->BaselineNoiseR().AsReal64(), base->BaselineNoiseR().AsReal64() * std::sqrt(u), 0.006);
    EXPECT_NEAR(negative->BaselineSharpnessR().AsReal64(), base->BaselineSharpnessR().AsReal64() * c.sharpness, 0.006);
    if (c.shadowDenominator)
      EXPECT_DOUBLE_EQ(negative->ShadowScaleR().AsReal64(), 1.0 / c.shadowDenominator);
    else
      EXPECT_DOUBLE_EQ(negative->ShadowScaleR().AsReal64(), base->ShadowScaleR().AsReal64());
    const wz_noise_profile_adjust& a = negative->NoiseProfileAdjust();
    EXPECT_DOUBLE_EQ(a.fISOShift, c.adjust.fISOShift);
    EXPECT_NEAR(a.fNoiseScale, c.adjust.fNoiseScale, 1e-12);
    EXPECT_EQ(a.fMode, c.adjust.fMode);
  }
}

TEST(PhaseOneReader, CropOrientationAndPhaseByGroup) {
  // Group 1: trim (21, 26, 4115, 4122), crop 8 smaller at (4, 4).
  PhaseOneFileRecipe r = RecipeOf(kH20);
  r.orientation = 6;
  std::unique_ptr<wz_negative> negative = ReadHeader(r);
  ASSERT_TRUE(negative);
  EXPECT_DOUBLE_EQ(negative->DefaultCropOriginH().AsReal64(), 4);
  EXPECT_DOUBLE_EQ(negative->DefaultCropOriginV().AsReal64(), 4);
  // The trim is top, left, bottom, right: 4122 - 26 = 4096 columns and 4115 - 21 = 4094 rows, less
  // 4 on each side. Orientation 6 does not swap the two sizes.
  EXPECT_DOUBLE_EQ(negative->DefaultCropSizeH().AsReal64(), 4096 - 8);
  EXPECT_DOUBLE_EQ(negative->DefaultCropSizeV().AsReal64(), 4094 - 8);
  EXPECT_EQ(negative->Metadata().BaseOrientation(), dng_orientation(6));
  // The phase counts from the trim's corner. The odd top of 21 flips the 2 and the even left of 26
  // flips nothing, so phase 3 at the frame's corner becomes 1.
  EXPECT_EQ(wz_phaseone_bayer_phase(wz_phaseone_model_for(298, 0)), 1u);  // 2 ^ 0 ^ 3

  // The binned Credo 80 grows its trim by -2 and keeps its seams.
  const wz_phase_one_model binned = wz_phaseone_model_for(124, 1);
  EXPECT_EQ(binned.group, 8u);
  EXPECT_EQ(binned.cropGrow, -2);
  EXPECT_EQ(binned.rowSplits, std::vector<int32>{1940});
  EXPECT_EQ(wz_phaseone_bayer_phase(binned), 1u);
  EXPECT_EQ(wz_phaseone_model_for(310, 1).group, 5u);
  // Group 0 is the lookup's answer for a code it has no model for.
  EXPECT_EQ(wz_phaseone_model_for(362, 0).group, 0u);

  // The header's rotation codes 0..3 stand for normal, 90 CW, 90 CCW, 180.
  const uint32 expected[] = {0, 1, 3, 2, 0};
  // The engine numbers 180 as 2 and 90 CCW as 3, so the header's 2 and 3 change places. A code
  // outside 0..3, here 7, counts as normal.
  const uint32 rotations[] = {0, 1, 2, 3, 7};
  for (uint32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(rotations[i]);
    PhaseOneFileRecipe rotated = RecipeOf(kIQ180);
    rotated.rotation = rotations[i];
    std::unique_ptr<wz_negative> n = ReadHeader(rotated);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->RawOrientation(), expected[i]);
  }
}

TEST(PhaseOneReader, CalibrationFactorsForTheIQ180Only) {
  using kestrin_test::PhaseOneCalibrationWriter;
  struct Case {
    const char* what;
    int32 code;
    std::vector<std::pair<real32, real32>> entries;
    // False means that the camera calibration matrix must stay empty, not that it becomes an
    // identity.
    bool set;
    real64 r, b;
  };
  // The IQ180's expected values fit 1.123 / f0 for red and 0.979 / f1 for blue, so an entry of
  // exactly those factors gives 1 and 1. One factor out of range discards its whole entry, and an
  // earlier good one then stands.
  const Case cases[] = {
      {"IQ180", 314, {{1.0f, 1.0f}}, true, 1.123, 0.979},
      {"IQ180, the last entry wins", 314, {{1.0f, 1.0f}, {1.123f, 0.979f}}, true, 1.0, 1.0},
      {"IQ180, factors out of range leave the earlier", 314, {{1.0f, 1.0f}, {0.5f, 1.0f}}, true, 1.123, 0.979},
      {"IQ180, only factors out of range", 314, {{1.0f, 0.5f}}, false, 0, 0},
      {"Credo 80 gets the identity", 124, {{1.0f, 1.0f}}, true, 1.0, 1.0},
      {"no entry", 314, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseOneCalibrationWriter w(true);
    // In the case without entries this is all the block holds, so the matrix must stay empty
    // although the data has the same shape.
    w.Add(1053, w.Data().F32(1.0f).F32(1.0f));  // not the colour entry
    for (const auto& [f0, f1] : c.entries) w.Add(1052, w.Data().F32(f0).F32(f1));
    const std::string block = w.Block();
    dng_stream stream(block.data(), uint32(block.size()));
    wz_shared shared;
    shared.fModelCode = c.code;
    // The stream holds nothing but the block, so the block starts at 0 and runs for the stream's
    // whole length.
    shared.fPhaseOne.fCalibrationOffset = 0;
    shared.fPhaseOne.fCalibrationLength = block.size();
    wz_host host;
    std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    negative->SetColorChannels(3);
    wz_read_phaseone_calibration_rgb(stream, shared, *negative);
    // The stream must not come back switched to big-endian order, or whatever is read from it next
    // would have its bytes swapped.
    EXPECT_FALSE(stream.IsBigEndian());
    const dng_matrix& m = negative->CameraCalibration1();
    ASSERT_EQ(m.NotEmpty(), c.set);
    // An empty matrix has no elements to index.
    if (!c.set) continue;
    EXPECT_NEAR(m[0][0], c.r, 1e-4);
    EXPECT_NEAR(m[1][1], 1.0, 1e-4);
    EXPECT_NEAR(m[2][2], c.b, 1e-4);
  }
}

TEST(PhaseOneReader, DecodesWithItsOpcodesInOrder) {
  // A binned IQ140 in 8-bit tone-mapped rows with both black tables and a
  // calibration block holding one bad pixel.
  PhaseOneFileRecipe r;
  r.model = "IQ140";
  r.width = 3712;
  r.height = 2792;
  r.sensorMode = 1;
  r.format = 5;
  r.black = 1001;
  r.splitColumn = 1800;
  r.splitRow = 1400;
  r.mosaic.resize(size_t(r.width) * r.height);
  // The codes stay within 8 bits: the last row and column give 174 + 231 = 405, which wraps to
  // 149.
  for (uint32 row = 0; row < r.height; ++row)
    for (uint32 c = 0; c < r.width; ++c) r.mosaic[size_t(row) * r.width + c] = uint16((row / 16 + c / 16) % 256);
  // Two entries per row, for the left and right of the split column; the column table likewise has
  // two per column, for above and below the split row.
  r.blackTables.leftRight.assign(2 * r.height, 1000);
  r.blackTables.columns.assign(2 * r.width, 3);
  kestrin_test::PhaseOneCalibrationWriter calibration;
  kestrin_test::PhaseOneCalibrationData defects = calibration.Data();
  defects.U16(5).U16(7).U16(129).U16(0);
  calibration.Add(1024, defects);
  r.calibration = calibration.Block();
  const std::string file = WritePhaseOneFile(r);

  kestrin_test::RawReaderRun run = RunRawReader(ReadPhaseOneNegative, file);
  ASSERT_EQ(run.error, 0);
  ASSERT_TRUE(run.negative && run.negative->Stage1Image());
  wz_negative& n = *run.negative;
  // Stage 1 holds the codes as stored. The tone map, black correction and trim are left to the
  // opcodes checked next.
  EXPECT_TRUE(kestrin_test::ImageSamples(*n.Stage1Image()) == r.mosaic);
  // The trim has to come last, because the steps before it count from the full frame's corner.
  // After a trim of 36 columns the split at 1800 would lie at 1764.
  const uint32 expected[] = {dngOpcode_MapTable,         dngOpcode_MapPolynomial, dngOpcode_DeltaPerColumn,
                             dngOpcode_DeltaPerColumn,   dngOpcode_DeltaPerRow,   dngOpcode_DeltaPerRow,
                             dngOpcode_FixBadPixelsList, dngOpcode_TrimBounds};
  // A shorter list must end the test here, since the loop and the cast below index all eight
  // entries.
  ASSERT_EQ(n.OpcodeList1().Count(), std::size(expected));
  for (uint32 i = 0; i < std::size(expected); ++i) EXPECT_EQ(n.OpcodeList1().Entry(i).OpcodeID(), expected[i]) << i;
  const auto& trim = static_cast<const dng_opcode_TrimBounds&>(n.OpcodeList1().Entry(7));
  EXPECT_EQ(trim.Bounds(), dng_int_rect(6, 36, 2746, 3695));
  EXPECT_EQ(n.OpcodeList2().Count(), 0u);  // the binned group 6 reads out as one section
  // The stored codes end at 255, but the white level is that of the samples after the opcodes have
  // mapped them to 16 bits.
  EXPECT_EQ(n.WhiteLevel(0), 65535u);
  // The trim starts at row 6 and column 36, both even, so the pattern is the same from the frame's
  // corner as from the trim's.
  EXPECT_EQ(n.GetMosaicInfo()->fCFAPattern[0][0], 0);  // phase 1 starts on red
  EXPECT_EQ(n.GetMosaicInfo()->fCFAPattern[0][1], 1);

  // Damaged files: no row-offset table, rows cut short.
  r.rowOffsets = false;
  // The two kinds of damage have different codes: 100006 for the missing table, 100011 for data
  // that ends too soon.
  EXPECT_EQ(RunRawReader(ReadPhaseOneNegative, WritePhaseOneFile(r)).error, 100006);
  EXPECT_EQ(RunRawReader(ReadPhaseOneNegative, file.substr(0, file.size() / 2)).error, 100011);
  // An IQ180 header without its 81-megapixel data, plain or bit-exchanged:
  // refused before the frame is allocated.
  for (uint32 format : {0u, 2u}) {
    // The recipe's mosaic is empty, while the header declares 10380 * 7816 = 81,130,080 samples.
    PhaseOneFileRecipe empty = RecipeOf(kIQ180);
    empty.format = format;
    EXPECT_EQ(RunRawReader(ReadPhaseOneNegative, WritePhaseOneFile(empty)).error, 100011) << format;
  }
}

TEST(PhaseOneReader, PreviewReadTakesIFD0) {
  // This recipe stores no samples either, and a full read of such an IQ180 fails with 100011 in
  // the test above. Error 0 here therefore also shows that the preview read leaves the raw data
  // alone.
  PhaseOneFileRecipe r = RecipeOf(kIQ180);
  r.preview = true;
  const std::string file = WritePhaseOneFile(r);
  const kestrin_test::RawReaderRun got = kestrin_test::RunRawReaderFor(ReadPhaseOneNegative, file, [](wz_host& host) {
    host.SetUseEmbeddedPreview(true);
    host.SetForPreview(true);
    host.SetMinimumSize(1);
    host.SetPreferredSize(4);
    host.SetMaximumSize(64);
  });
  EXPECT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  // The preview arrives as an auxiliary object of the negative, not as its stage 1 image.
  EXPECT_FALSE(got.negative->Stage1Image());
  EXPECT_TRUE(got.negative->HasAuxObjects());
}

}  // namespace phase_one_reader_test
