// The CR2 reader's per-model rules: white levels by ISO under highlight tone
// priority, the headroom and exposure adjustments, crops from the sensor
// information and the aspect crop, the astrophotography bodies and the
// calibration from the white-balance ratios.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_exif.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_canon_cr2.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/support/Cr2Writer.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/PreviewJpeg.h"
#include "tests/support/ThreadedDngHost.h"
#include "tests/support/RawReaderRun.h"

namespace canon_cr2_test {

namespace {

wz_host& SuiteHost() {
  static wz_host host;
  return host;
}

std::unique_ptr<wz_negative> ShotAt(uint32 iso) {
  std::unique_ptr<wz_negative> n = wz_negative::Make(SuiteHost());
  auto exif = std::make_unique<dng_exif>();
  exif->fISOSpeedRatings[0] = iso;
  n->Metadata().SetExif(std::move(exif));
  n->SetColorChannels(3);
  return n;
}

TEST(CanonCR2, WhiteLevelsByISO) {
  struct Case {
    uint32 code;
    bool small;
    size_t rows;
    uint32 iso;
    bool htp;
    uint32 white;  // 0: no row, bad format
  } cases[] = {
      {12, false, 21, 3200, false, 15400}, {12, false, 21, 400, true, 15400},    {12, false, 21, 320, false, 12600},
      {12, true, 21, 125, false, 9850},    {4, false, 27, 6000, false, 0},       {4, false, 27, 51200, false, 16200},
      {4, true, 27, 50, false, 11100},     {8, false, 32, 204800, false, 16200}, {8, true, 32, 204800, false, 14000},
      {11, false, 31, 160, false, 13100},  {11, true, 31, 40000, false, 13500},  {19, true, 21, 160, false, 10900},
      {20, true, 21, 6400, false, 13200},  {19, false, 0, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << (c.small ? " small" : "") << " ISO " << c.iso);
    const auto table = wz_canon_white_table(c.code, c.small);
    EXPECT_EQ(table.size(), c.rows);
    if (c.white == 0) {
      EXPECT_EQ(DngErrorOf([&] { wz_canon_white_for_iso(table, c.htp, c.iso); }), dng_error_bad_format);
    } else {
      EXPECT_EQ(wz_canon_white_for_iso(table, c.htp, c.iso), c.white);
    }
  }
  const std::unique_ptr<wz_negative> n = ShotAt(400);
  EXPECT_EQ(wz_canon_shot_iso(*n, false), 400u);
  EXPECT_EQ(wz_canon_shot_iso(*n, true), 200u);
}

TEST(CanonCR2, HeadroomAndExposureShifts) {
  // 7D at ISO 100 against its reference at 200: 13600 against 15400 over a
  // black of 2048.4 (taken as 2048).
  std::unique_ptr<wz_negative> n = ShotAt(100);
  wz_canon_table_white_adjust(*n, false, *n, 2048.4, 200, wz_canon_white_table(12, false));
  EXPECT_EQ(n->BaselineExposureR().n, -21);  // log2(11552 / 13352) = -0.209
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(11552, 13352));
  // A second ratio multiplies the scale already there.
  wz_canon_white_ratio_adjust(*n, 0, 7500, 15000);
  EXPECT_NEAR(n->ShadowScaleR().AsReal64(), 11552.0 / 13352.0 / 2, 1e-6);
  EXPECT_EQ(n->BaselineExposureR().n, -121);

  // More headroom than the reference raises the exposure; a scale above 1 is
  // not kept.
  std::unique_ptr<wz_negative> high = ShotAt(102400);
  wz_canon_table_white_adjust(*high, false, *high, 0, 100, wz_canon_white_table(8, false));
  EXPECT_EQ(high->BaselineExposureR().n, 10);  // log2(16200 / 15100)
  EXPECT_EQ(high->ShadowScaleR(), dng_unsigned_rational(1, 1));
  wz_canon_white_ratio_adjust(*high, 0, 15000, 15000);
  EXPECT_EQ(high->BaselineExposureR().n, 10);
  // Levels at or below black say nothing rather than an exposure of NaN.
  wz_canon_white_ratio_adjust(*high, 4000, 3000, 15000);
  EXPECT_EQ(high->BaselineExposureR().n, 10);

  // The 7D's shift under highlight tone priority.
  std::unique_ptr<wz_negative> htp = ShotAt(400);
  wz_canon_exposure_shift(*htp, 0.82);
  EXPECT_EQ(htp->BaselineExposureR().n, 82);
  EXPECT_NEAR(htp->ShadowScaleR().AsReal64(), std::exp2(-0.82), 1e-6);
  wz_canon_exposure_shift(*htp, 0);
  EXPECT_EQ(htp->BaselineExposureR().n, 82);
}

TEST(CanonCR2, CropsFromTheSensorInformation) {
  const dng_int_rect active(51, 142, 3516, 5344);
  wz_shared shared;
  std::unique_ptr<wz_negative> n = ShotAt(100);
  EXPECT_FALSE(wz_canon_sensor_crop(active, *n, shared));  // a note without sensor data, as some G12 files

  shared.fSensorWidth = 5344;
  shared.fSensorHeight = 3516;
  shared.fSensorArea = dng_int_rect(52, 142, 3515, 5343);  // inclusive borders
  ASSERT_TRUE(wz_canon_sensor_crop(active, *n, shared));
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(0, 1));
  EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(1, 1));
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(5202, 1));
  EXPECT_EQ(n->DefaultCropSizeV(), dng_unsigned_rational(3464, 1));

  // The in-camera aspect crop: width, height, then left and top over the crop.
  shared.fAspectCrop[0] = 4608;
  shared.fAspectCrop[1] = 3456;
  shared.fAspectCrop[2] = 297;
  shared.fAspectCrop[3] = 4;
  wz_canon_apply_crop_info(shared, *n);
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(297, 1));
  EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(5, 1));
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(4608, 1));

  const struct {
    uint32 width, height;
    dng_int_rect area;
  } unusable[] = {
      {5344, 3516, {40, 142, 3515, 5343}},  // above the active area
      {5344, 3516, {52, 100, 3515, 5343}},  // left of it
      {5000, 3516, {52, 142, 3515, 5343}},  // wider than the sensor
      {5344, 3516, {3515, 142, 52, 5343}},  // upside down
  };
  for (const auto& u : unusable) {
    shared.fSensorWidth = u.width;
    shared.fSensorHeight = u.height;
    shared.fSensorArea = u.area;
    EXPECT_FALSE(wz_canon_sensor_crop(active, *n, shared)) << u.area.t << ", " << u.area.l;
  }
}

TEST(CanonCR2, ModelCodesAndCalibration) {
  EXPECT_EQ(wz_canon_refine_model_code(14, 1.3), 15u);  // a 20D whose red ratio says 20Da
  EXPECT_EQ(wz_canon_refine_model_code(14, 1.9), 14u);
  EXPECT_EQ(wz_canon_refine_model_code(14, -1), 14u);
  EXPECT_EQ(wz_canon_refine_model_code(19, 1.4), 20u);
  EXPECT_EQ(wz_canon_refine_model_code(12, 1.3), 12u);

  struct Case {
    uint32 code;
    real64 red, blue;
    bool set;
    real64 r, b;
  } cases[] = {
      {14, -1, 1.4, false, 0, 0},  // no reference record: unset
      {14, 2.0, 1.3, true, 0.9428, 1.1204}, {15, 1.3, 1.6, true, 0.9745, 1.0191},
      {14, 1.3, 1.3, false, 0, 0},  // red out of [0.8, 1.25]
      {58, 2.0, 1.5, true, 1, 1},   // the identity above 56
      {41, 2.0, 1.5, true, 1, 1},   // and for a model without a reference
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::unique_ptr<wz_negative> n = ShotAt(100);
    wz_canon_set_calibration(*n, c.code, c.red, c.blue);
    ASSERT_EQ(n->CameraCalibration1().NotEmpty(), c.set);
    if (!c.set) continue;
    EXPECT_NEAR(n->CameraCalibration1()[0][0], c.r, 1e-4);
    EXPECT_EQ(n->CameraCalibration1()[1][1], 1.0);
    EXPECT_NEAR(n->CameraCalibration1()[2][2], c.b, 1e-4);
  }
}

TEST(CanonCR2, FramesMatchTheirModelsLayouts) {
  struct Case {
    const char* what;
    uint32 code;
    wz_canon_jpeg_frame frame;
    const char* firmware;
    bool found;
    bool small = false;
    uint32 width = 0, sliceCount = 0, sliceWidth = 0, interleave = 0, kind = 0;
    bool blur = false;
  } cases[] = {
      {"7D full size", 12, {1340, 3516, 4, {14, 14, 14, 14}}, "", true, false, 5360, 2, 1728, 0, 1, false},
      {"7D at the wrong precision", 12, {1340, 3516, 4, {12, 12, 12, 12}}, "", false},
      {"20D, not sliced", 14, {1798, 2360, 2, {12, 12}}, "", true, false, 3596, 0, 0, 0, 1, false},
      {"5D Mark II medium small raw",
       10,
       {3872, 2574, 3, {15, 15, 15}},
       "2.0.4",
       true,
       true,
       3872,
       10,
       352,
       11,
       4,
       true},
      {"its older firmware", 10, {3872, 2574, 3, {15, 15, 15}}, "1.0.6", true, true, 3872, 10, 352, 11, 3, true},
      {"5D Mark II small raw, older firmware",
       10,
       {2808, 1872, 3, {15, 15, 15}},
       "3.6.1a",
       true,
       true,
       2808,
       3,
       720,
       0,
       2,
       false},
      {"50D small raw, firmware 1.0.5",
       18,
       {2376, 1584, 3, {15, 15, 15}},
       "1.0.5",
       true,
       true,
       2376,
       3,
       720,
       0,
       2,
       false},
      {"50D small raw, firmware 1.0.6",
       18,
       {2376, 1584, 3, {15, 15, 15}},
       "1.0.6",
       true,
       true,
       2376,
       3,
       720,
       0,
       5,
       false},
      {"1D X small raw, blurred by its row",
       8,
       {3888, 2592, 3, {15, 15, 15}},
       "",
       true,
       true,
       3888,
       5,
       648,
       6,
       6,
       true},
      {"small raw of another precision", 12, {2592, 1728, 3, {14, 14, 14}}, "", false},
      {"60Da: no row of its own", 20, {1336, 3516, 4, {14, 14, 14, 14}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wz_canon_cr2_layout layout;
    ASSERT_EQ(wz_canon_cr2_layout_for(c.code, c.frame, c.firmware, layout), c.found);
    if (!c.found) continue;
    EXPECT_EQ(layout.smallRaw, c.small);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.sliceCount, c.sliceCount);
    EXPECT_EQ(layout.sliceWidth, c.sliceWidth);
    EXPECT_EQ(layout.interleave, c.interleave);
    EXPECT_EQ(layout.kind, c.kind);
    EXPECT_EQ(layout.blur, c.blur);
  }
}

TEST(CanonCR2, PlacementCropsAndExposureRules) {
  wz_shared shared;
  wz_canon_cr2_layout layout;
  wz_canon_cr2_placement placement;

  // 7D: given crop; the shift of 0.82 only under highlight tone priority.
  ASSERT_TRUE(wz_canon_cr2_layout_for(12, {1340, 3516, 4, {14, 14, 14, 14}}, "", layout));
  std::unique_ptr<wz_negative> plain = ShotAt(100), htp = ShotAt(400);
  ASSERT_TRUE(wz_canon_cr2_place(12, layout, false, shared, *plain, placement));
  EXPECT_EQ(placement.active, dng_int_rect(51, 158, 3516, 5360));
  EXPECT_EQ(placement.trimmed, dng_int_rect(0, 0, 3516, 5360));
  EXPECT_EQ(plain->DefaultCropOriginH(), dng_unsigned_rational(10, 1));
  EXPECT_EQ(plain->DefaultCropSizeV(), dng_unsigned_rational(3456, 1));
  EXPECT_EQ(plain->BaselineExposureR().n, 0);
  ASSERT_TRUE(wz_canon_cr2_place(12, layout, true, shared, *htp, placement));
  EXPECT_EQ(htp->BaselineExposureR().n, 82);
  EXPECT_NEAR(htp->ShadowScaleR().AsReal64(), std::exp2(-0.82), 1e-6);

  // 5D Mark II medium small raw: trimmed to 3865, crop 3861, its noise, and
  // the small raw's quarter stop.
  ASSERT_TRUE(wz_canon_cr2_layout_for(10, {3872, 2574, 3, {15, 15, 15}}, "", layout));
  std::unique_ptr<wz_negative> medium = ShotAt(100);
  ASSERT_TRUE(wz_canon_cr2_place(10, layout, false, shared, *medium, placement));
  EXPECT_EQ(placement.trimmed, dng_int_rect(0, 0, 2574, 3865));
  EXPECT_EQ(placement.active, placement.trimmed);
  EXPECT_EQ(medium->DefaultCropSizeH(), dng_unsigned_rational(3861, 1));
  EXPECT_EQ(medium->DefaultCropSizeV(), dng_unsigned_rational(2574, 1));
  EXPECT_EQ(medium->BaselineNoiseR().n, 85u);
  EXPECT_NEAR(placement.noiseScale, std::sqrt(3872.0 * 2574 / (5616.0 * 3744)), 1e-12);
  EXPECT_EQ(medium->BaselineExposureR().n, 25);

  // ISO terms: the EOS-1D Mark II at ISO 50, the 500D above ISO 100.
  ASSERT_TRUE(wz_canon_cr2_layout_for(1, {1798, 2360, 2, {12, 12}}, "", layout));
  std::unique_ptr<wz_negative> pulled = ShotAt(50);
  ASSERT_TRUE(wz_canon_cr2_place(1, layout, false, shared, *pulled, placement));
  EXPECT_EQ(pulled->BaselineExposureR().n, -65);
  ASSERT_TRUE(wz_canon_cr2_layout_for(25, {1208, 3204, 4, {14, 14, 14, 14}}, "", layout));
  std::unique_ptr<wz_negative> high = ShotAt(400);
  ASSERT_TRUE(wz_canon_cr2_place(25, layout, true, shared, *high, placement));
  EXPECT_EQ(high->BaselineExposureR().n, 125);  // HTP +1, shot ISO 200 above 100: +0.25

  // Crops from the sensor: unusable information leaves the file unread.
  ASSERT_TRUE(wz_canon_cr2_layout_for(4, {1280, 3318, 4, {14, 14, 14, 14}}, "", layout));
  std::unique_ptr<wz_negative> mark4 = ShotAt(100);
  EXPECT_FALSE(wz_canon_cr2_place(4, layout, false, shared, *mark4, placement));
  ASSERT_TRUE(wz_canon_cr2_layout_for(19, {1336, 3516, 4, {14, 14, 14, 14}}, "", layout));
  shared.fSensorWidth = 5344;
  shared.fSensorHeight = 3516;
  shared.fSensorArea = dng_int_rect(52, 142, 3515, 5343);
  std::unique_ptr<wz_negative> d60 = ShotAt(100);
  ASSERT_TRUE(wz_canon_cr2_place(20, layout, false, shared, *d60, placement));  // the 60Da reads as the 60D
  EXPECT_EQ(d60->DefaultCropOriginV(), dng_unsigned_rational(1, 1));
  EXPECT_EQ(d60->DefaultCropSizeH(), dng_unsigned_rational(5202, 1));
  shared.fSensorArea = dng_int_rect(52, 100, 3515, 5343);  // inside the masked border
  EXPECT_FALSE(wz_canon_cr2_place(19, layout, false, shared, *d60, placement));
}

TEST(CanonCR2, WhiteLevelsAndHeadroomByModel) {
  dng_host& host = SuiteHost();
  wz_shared shared;
  shared.fMakerWhiteLevel = 16000;
  const wz_canon_cr2_layout full{false, 64, 8, 2, 12}, full14{false, 64, 8, 4, 14}, small{true, 64, 8, 3, 15};
  dng_simple_image bayer(dng_int_rect(0, 0, 8, 64), 1, ttShort, gDefaultDNGAllocator);
  const dng_int_rect active(0, 0, 8, 64);
  struct Case {
    uint32 code;
    const wz_canon_cr2_layout& layout;
    uint32 iso;
    bool htp;
    uint32 brightest;  // the Bayer image's largest sample
    uint32 white;
  } cases[] = {
      {12, full14, 3200, false, 0, 15400}, {12, full14, 400, true, 0, 15400},    {10, full14, 640, false, 0, 12700},
      {10, full14, 1280, true, 0, 12700},  {10, full14, 25600, false, 0, 16200}, {17, full14, 100, false, 0, 13600},
      {26, full14, 100, false, 0, 15000},  {19, small, 160, false, 0, 10900},    {19, full14, 160, false, 0, 15000},
      {24, full14, 200, false, 0, 16000},  {29, full, 100, false, 0, 3600},      {41, full, 100, false, 0, 4095},
      {45, full14, 100, false, 0, 16000},  {9, full, 100, false, 3000, 3650},    {9, full, 100, false, 4200, 4095},
      {1, full, 50, false, 3000, 3190},    {1, full, 100, false, 3800, 3800},    {7, full14, 100, false, 0, 15100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " ISO " << c.iso << (c.htp ? " HTP" : ""));
    bayer.SetConstant(100, bayer.Bounds());
    bayer.SetConstant(c.brightest, dng_int_rect(3, 5, 4, 6));
    const std::unique_ptr<wz_negative> n = ShotAt(c.iso);
    EXPECT_EQ(wz_canon_cr2_white_level(c.code, c.layout, c.htp, shared, *n, host, bayer, active), c.white);
  }

  // Headroom: the noted white level against 15000 over the mean black.
  shared.fMakerWhiteLevel = 14000;
  for (real64& b : shared.fMakerBlackLevel) b = 1024;
  std::unique_ptr<wz_negative> n = ShotAt(100);
  wz_canon_cr2_headroom(26, full14, false, shared, *n);
  EXPECT_EQ(n->BaselineExposureR().n, -11);  // log2(12976 / 13976)
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(12976, 13976));
  // Fixed steps by ISO; a scale above 1 is not kept.
  n = ShotAt(160);
  wz_canon_cr2_headroom(18, full14, false, shared, *n);
  EXPECT_EQ(n->BaselineExposureR().n, -7);
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(12600, 13200));
  n = ShotAt(200);
  wz_canon_cr2_headroom(18, full14, false, shared, *n);
  EXPECT_EQ(n->BaselineExposureR().n, 25);
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(1, 1));
  // The 7D's table against ISO 200: a small raw counts no black.
  n = ShotAt(100);
  wz_canon_cr2_headroom(12, small, false, shared, *n);
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(9850, 11400));
  n = ShotAt(100);
  wz_canon_cr2_headroom(1, full, false, shared, *n);  // no rule
  EXPECT_EQ(n->BaselineExposureR().n, 0);
}

// The white point of the negative's camera neutral under its first profile.
dng_temperature_tint WhiteOf(const wz_negative& n) {
  return dng_temperature_tint(n.MakeColorSpec(dng_camera_profile_id())->NeutralToWhitePointXY(n.CameraNeutral()));
}

TEST(CanonCR2, WhiteBalanceFineTune) {
  const auto profiled = [] {
    std::unique_ptr<wz_negative> n = ShotAt(100);
    n->SetSourceKind(wz_source_maker_raw);
    wz_apply_model_defaults(SuiteHost(), *n, 12);
    n->SetCameraNeutral(dng_vector_3(0.5, 1, 0.7));
    return n;
  };
  std::unique_ptr<wz_negative> n = profiled();
  const dng_temperature_tint before = WhiteOf(*n);
  wz_shared shared;
  wz_canon_wb_fine_tune(*n, shared, false, false);  // no shift: the neutral stays
  EXPECT_EQ(n->CameraNeutral()[0], 0.5);

  shared.fWBShiftTemperature = 2;  // 10 mireds towards blue
  shared.fWBShiftTint = 1;
  wz_canon_wb_fine_tune(*n, shared, false, false);
  const dng_temperature_tint after = WhiteOf(*n);
  EXPECT_NEAR(1e6 / after.Temperature(), 1e6 / before.Temperature() - 10, 0.05);
  EXPECT_NEAR(after.Tint(), before.Tint() - 4, 0.05);

  // A shift past zero mireds stops at 50000 K instead of dividing by zero.
  n = profiled();
  shared.fWBShiftTemperature = 200;
  shared.fWBShiftTint = 0;
  wz_canon_wb_fine_tune(*n, shared, false, false);
  EXPECT_NEAR(WhiteOf(*n).Temperature(), 50000, 50);
  EXPECT_GT(n->CameraNeutral().MinEntry(), 0);

  // Small raws take the second record as analog balance.
  n = profiled();
  shared.fWBShiftTemperature = 0;
  shared.fWhiteRecordB[0] = 0.5;
  shared.fWhiteRecordB[1] = 0.8;
  wz_canon_wb_fine_tune(*n, shared, true, false);
  EXPECT_NEAR(n->AnalogBalance(1) / n->AnalogBalance(0), 2, 1e-12);  // (0.5, 1, 0.8), stored normalised
  EXPECT_NEAR(n->AnalogBalance(2) / n->AnalogBalance(0), 1.6, 1e-12);
  EXPECT_EQ(n->CameraNeutral()[0], 0.25);
  EXPECT_NEAR(n->CameraNeutral()[2], 0.56, 1e-12);
}

TEST(CanonCR2Reader, FullSizeRawReadsToItsMosaic) {
  const kestrin_test::Cr2Recipe recipe = kestrin_test::Cr2PowerShotG11();
  const std::string bytes = kestrin_test::WriteCr2(recipe);
  wz_host host;
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  const std::unique_ptr<wz_negative> n = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(n);
  EXPECT_STREQ(n->ModelName().Get(), "Canon PowerShot G11");
  EXPECT_EQ(n->ExifISOSpeed(), 200u);
  const dng_image* raw = n->Stage1Image();
  ASSERT_TRUE(raw);
  ASSERT_EQ(raw->Bounds(), dng_int_rect(0, 0, 2784, 3744));
  dng_pixel_buffer got;
  std::vector<uint16> samples(recipe.mosaic.size());
  got.fArea = raw->Bounds();
  got.fPixelType = ttShort;
  got.fPixelSize = 2;
  got.fRowStep = int32(recipe.width);
  got.fData = samples.data();
  raw->Get(got);
  EXPECT_TRUE(samples == recipe.mosaic);
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(16, 1));
  EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(12, 1));
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(3648, 1));
  EXPECT_EQ(n->WhiteLevel(), 4095u);
  EXPECT_TRUE(n->CameraCalibration1().IsEmpty());  // no reference white-balance record
  EXPECT_GT(n->CameraProfileCount(), 0u);
}

TEST(CanonCR2Reader, FilesItDoesNotTake) {
  // A G11 maker note over a frame of another size.
  kestrin_test::Cr2Recipe small = kestrin_test::Cr2PowerShotG11();
  small.width = 64;
  small.height = 32;
  small.sliceCount = 0;
  small.mosaic.assign(64 * 32, 1000);
  const std::string bytes = kestrin_test::WriteCr2(small);
  wz_host host;
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  EXPECT_FALSE(ReadCanonCR2Negative(host, stream, info));
}

TEST(CanonCR2Reader, WhatTheMetadataDecides) {
  // The 1D Mark IV at an ISO its white-level table lacks: bad format, before
  // a pixel is decoded.
  kestrin_test::Cr2Recipe mark4;
  mark4.model = "Canon EOS-1D Mark IV";
  mark4.modelID = 0x80000281;
  mark4.iso = 6000;
  mark4.width = 5120;
  mark4.height = 3318;
  mark4.parts = 4;
  mark4.bits = 14;
  mark4.sliceCount = 2;
  mark4.sliceWidth = 1728;
  mark4.blackWord = 231;
  mark4.headerOnly = true;
  const uint16 sensor[9] = {34, 5120, 3318, 0, 0, 142, 46, 5057, 3317};  // left, top, right, bottom at 5..8
  std::copy(std::begin(sensor), std::end(sensor), mark4.sensor);
  const std::string bytes = kestrin_test::WriteCr2(mark4);
  wz_host host;
  {
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    EXPECT_EQ(DngErrorOf([&] { ReadNegative(host, stream); }), dng_error_bad_format);
  }

  // At ISO 100 a read without the image stops before the pixels, its crop
  // from the sensor's image area.
  mark4.iso = 100;
  const std::string plain = kestrin_test::WriteCr2(mark4);
  host.SetNeedsImage(false);
  dng_stream stream(plain.data(), uint32(plain.size()));
  const std::unique_ptr<wz_negative> n = kestrin_test::ReadRawNegative(host, stream);
  EXPECT_STREQ(n->ModelName().Get(), "Canon EOS-1D Mark IV");
  EXPECT_EQ(n->Stage1Image(), nullptr);
  EXPECT_EQ(n->DefaultCropOriginH(), dng_unsigned_rational(0, 1));
  EXPECT_EQ(n->DefaultCropOriginV(), dng_unsigned_rational(1, 1));
  EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(4916, 1));
  EXPECT_EQ(n->DefaultCropSizeV(), dng_unsigned_rational(3272, 1));

  // Without usable sensor information the file is not this reader's.
  mark4.sensor[1] = 0;
  const std::string blind = kestrin_test::WriteCr2(mark4);
  dng_stream blindStream(blind.data(), uint32(blind.size()));
  wz_info info;
  info.Parse(host, blindStream);
  info.PostParse(host);
  EXPECT_FALSE(ReadCanonCR2Negative(host, blindStream, info));
}

// Parses the written bytes and reads them with this reader alone, after the
// edit of the parsed record (fields no parser fills).
std::unique_ptr<wz_negative> ReadCr2With(dng_host& host, const std::string& bytes,
                                         const std::function<void(wz_shared&)>& edit = nullptr) {
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  wz_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  if (edit) edit(info.Shared());
  return ReadCanonCR2Negative(host, stream, info);
}

std::vector<uint16> Samples(const dng_image& image) {
  std::vector<uint16> samples(size_t(image.Bounds().Width()) * image.Bounds().Height() * image.Planes());
  dng_pixel_buffer buffer;
  buffer.fArea = image.Bounds();
  buffer.fPlanes = image.Planes();
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fColStep = int32(image.Planes());
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32(image.Bounds().Width() * image.Planes());
  buffer.fData = samples.data();
  image.Get(buffer);
  return samples;
}

TEST(CanonCR2Reader, SmallRawConvertsToCameraRGB) {
  // An EOS 40D small raw: 1944 x 1296 in three slices of 488 and the rest,
  // converted by kind 1 (luma less 512, chroma offset by 0x4000).
  const kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos40DSmallRaw();
  const std::string bytes = kestrin_test::WriteCr2(r);
  kestrin_test::ThreadedDngHost one(1), eight(8);
  const std::unique_ptr<wz_negative> n = ReadCr2With(one, bytes);
  ASSERT_TRUE(n);
  const dng_image* rgb = n->Stage1Image();
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->Bounds(), dng_int_rect(0, 0, 1296, 1944));
  ASSERT_EQ(rgb->Planes(), 3u);
  EXPECT_EQ(n->GetMosaicInfo(), nullptr);
  EXPECT_EQ(n->WhiteLevel(), 13600u);  // the 40D's level at ISO 100
  const std::vector<uint16> got = Samples(*rgb);
  // Odd columns take the mean chroma of their neighbours; the last has one.
  uint32 wrong = 0;
  for (uint32 y = 0; y < r.height; ++y)
    for (uint32 x = 0; x + 1 < r.width; ++x) {
      const uint16* p = &r.ycc[(size_t(y) * r.width + x) * 3];
      int32 c1 = p[1], c2 = p[2];
      if (x % 2) {
        c1 = (p[-2] + p[4] + 1) >> 1;
        c2 = (p[-1] + p[5] + 1) >> 1;
      }
      const int32 p1 = c1 - 0x4000, p2 = c2 - 0x4000, luma = p[0];
      const int32 expected[3] = {luma + p2 - 512, luma - ((p1 * 778) >> 12) - (p2 >> 1) - 512, luma + p1 - 512};
      const uint16* q = &got[(size_t(y) * r.width + x) * 3];
      for (uint32 c = 0; c < 3; ++c) wrong += q[c] != expected[c];
    }
  EXPECT_EQ(wrong, 0u);
  const std::unique_ptr<wz_negative> threaded = ReadCr2With(eight, bytes);
  ASSERT_TRUE(threaded && threaded->Stage1Image());
  EXPECT_TRUE(Samples(*threaded->Stage1Image()) == got);
}

TEST(CanonCR2Reader, BlackLevelsMeasuredOnTheRaw) {
  // An EOS 20D: per-row blacks from the 72 masked columns left of the
  // active area (a hot pixel a row clamped to the median + 8), pulled
  // toward their mean by 0.67.
  const kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos20D();
  wz_host host;
  std::unique_ptr<wz_negative> n = ReadCr2With(host, kestrin_test::WriteCr2(r));
  ASSERT_TRUE(n);
  const dng_linearization_info* info = n->GetLinearizationInfo();
  ASSERT_TRUE(info);
  ASSERT_EQ(info->fMaskedAreaCount, 1u);
  EXPECT_EQ(info->fMaskedArea[0], dng_int_rect(12, 0, 2360, 72));
  ASSERT_EQ(info->DeltaVCount(), 2348u);
  const real64* deltas = info->fBlackDeltaV->Buffer_T<real64>();
  // The median is 253: levels 250, 253, 256 and a hot pixel at 261.
  real64 means[3], mean = 0;
  for (uint32 k = 0; k < 3; ++k) means[k] = (71.0 * (250 + 3 * k) + 261.0) / 72.0;
  for (uint32 y = 12; y < 2360; ++y) mean += means[y % 3] / 2348.0;
  for (uint32 y : {12u, 13u, 14u, 2359u})
    EXPECT_NEAR(deltas[y - 12], mean + 0.67 * (means[y % 3] - mean), 1.0 / 256) << y;
  EXPECT_EQ(n->WhiteLevel(), 4095u);

  // A PowerShot G12 takes the mean of the 50 leftmost columns, all rows.
  kestrin_test::Cr2Recipe g12 = kestrin_test::Cr2PowerShotG11();
  g12.model = "Canon PowerShot G12";
  g12.modelID = 0x02920000;
  const uint16 sensor[9] = {34, 3744, 2784, 0, 0, 60, 20, 3707, 2755};
  std::copy(std::begin(sensor), std::end(sensor), g12.sensor);
  for (uint32 y = 0; y < g12.height; ++y)
    for (uint32 x = 0; x < 50; ++x) g12.mosaic[size_t(y) * g12.width + x] = uint16(128 + (y + x) % 2);
  n = ReadCr2With(host, kestrin_test::WriteCr2(g12));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->GetLinearizationInfo()->fBlackLevel[0][0][0], 128.5);
  EXPECT_EQ(n->WhiteLevel(), 4000u);
  // Without its sensor information the G12 is not this reader's.
  std::fill(std::begin(g12.sensor), std::end(g12.sensor), uint16(0));
  g12.headerOnly = true;
  EXPECT_FALSE(ReadCr2With(host, kestrin_test::WriteCr2(g12)));
}

TEST(CanonCR2Reader, ShootingSettingsAndLensData) {
  // A 7D at ISO 400 under highlight tone priority, its distortion table in
  // the note: exposure up 0.82, noise read a stop lower, one warp opcode.
  kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos7D();
  r.mosaic.clear();
  r.headerOnly = true;
  r.iso = 400;
  const std::string bytes = kestrin_test::WriteCr2(r);
  wz_host host;
  host.SetNeedsImage(false);
  const std::unique_ptr<wz_negative> plain = ReadCr2With(host, bytes);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->OpcodeList3().IsEmpty());
  const std::unique_ptr<wz_negative> n = ReadCr2With(host, bytes, [](wz_shared& shared) {
    shared.fHighlightTonePriority = true;
    shared.fCanonDistortion.fPresent = true;
    for (uint32 i = 0; i < 7; ++i) {
      shared.fCanonDistortion.fValues[i] = int32(500 * i);
      shared.fCanonDistortion.fValues[7 + i] = int32(8192 + 20 * i * i);
    }
  });
  ASSERT_TRUE(n);
  EXPECT_NEAR(n->BaselineExposure() - plain->BaselineExposure(), 0.82, 1e-9);
  EXPECT_EQ(n->NoiseProfileAdjust().fISOShift, -1.0);
  EXPECT_EQ(n->OpcodeList3().Count(), 1u);
}

TEST(CanonCR2Reader, TheNotesLightingAndMultipleExposureRecordsAreRead) {
  // Highlight tone priority from the lighting record gives the same 0.82
  // stops as above; the multiple-exposure record's mode is read.
  kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos7D();
  r.mosaic.clear();
  r.headerOnly = true;
  r.iso = 400;
  wz_host host;
  host.SetNeedsImage(false);
  const std::unique_ptr<wz_negative> plain = ReadCr2With(host, kestrin_test::WriteCr2(r));
  r.highlightTonePriority = 1;
  r.multipleExposure = 2;
  const std::string bytes = kestrin_test::WriteCr2(r);
  const std::unique_ptr<wz_negative> n = ReadCr2With(host, bytes);
  ASSERT_TRUE(plain && n);
  EXPECT_NEAR(n->BaselineExposure() - plain->BaselineExposure(), 0.82, 1e-9);
  EXPECT_TRUE(kestrin_test::ParseFile(host, bytes)->Shared().fHighlightTonePriority);
  EXPECT_TRUE(kestrin_test::ParseFile(host, bytes)->Shared().fMultipleExposure);
  // Records whose first word is not their byte count are not taken.
  std::string broken = bytes;
  const size_t at = broken.find(std::string("\x1C\0\0\0", 4));
  ASSERT_NE(at, std::string::npos);
  broken[at] = 0x1D;
  EXPECT_FALSE(kestrin_test::ParseFile(host, broken)->Shared().fHighlightTonePriority);
}

TEST(CanonCR2Reader, TheRedRatioTellsThe20Da) {
  kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos20D();
  r.mosaic.clear();
  r.headerOnly = true;
  const std::string bytes = kestrin_test::WriteCr2(r);
  wz_host host;
  host.SetNeedsImage(false);
  for (const real64 red : {1.3, 2.0, -1.0}) {
    SCOPED_TRACE(red);
    const std::unique_ptr<wz_negative> n = ReadCr2With(host, bytes, [&](wz_shared& shared) {
      shared.fWhiteRecordA[0] = red;
      shared.fWhiteRecordA[1] = 1.6;
    });
    ASSERT_TRUE(n);
    EXPECT_STREQ(n->ModelName().Get(), red == 1.3 ? "Canon EOS 20Da" : "Canon EOS 20D");
  }
}

TEST(CanonCR2Reader, APreviewReadTakesTheEmbeddedJPEG) {
  kestrin_test::Cr2Recipe r = kestrin_test::Cr2Eos7D();
  r.mosaic.clear();
  r.headerOnly = true;
  r.preview = kestrin_test::PreviewJpeg(96, 64);
  r.previewWidth = 96;
  r.previewHeight = 64;
  const std::string bytes = kestrin_test::WriteCr2(r);

  wz_host host;
  kestrin_test::WantEmbeddedPreview(host);
  const std::unique_ptr<wz_negative> n = ReadCr2With(host, bytes);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Stage1Image(), nullptr);  // the frame holds no pixels: never decoded
  EXPECT_EQ(kestrin_test::KeptPreview(*n), r.preview);
  // Not wanted: no preview is read.
  host.SetUseEmbeddedPreview(false);
  host.SetNeedsImage(false);
  const std::unique_ptr<wz_negative> raw = ReadCr2With(host, bytes);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->AuxObjectA(), nullptr);
}

}  // namespace

}  // namespace canon_cr2_test
