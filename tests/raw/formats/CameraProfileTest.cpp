// The built-in camera profiles: the calibration adjustment, forward matrices
// derived when missing, the table's rows and the profiles a negative is
// given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_camera_calibration.h"
#include "raw/formats/wz_camera_profile.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/ErrorCode.h"

namespace {

void ExpectNear(const dng_matrix& a, const dng_matrix& b, real64 tolerance) {
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32 r = 0; r < a.Rows(); ++r) {
    for (uint32 c = 0; c < a.Cols(); ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << ", " << c;
  }
}

TEST(CameraCalibration, AdjustmentMatrices) {
  const dng_matrix_3by3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  ExpectNear(wz_calibration_matrix({}), identity, 0);
  ExpectNear(wz_calibration_matrix_xyz({}), identity, 1e-12);

  // The usual adjustment: hr = 0.033 in rows 2 and 3 of H, sr = -0.04 down
  // the first column of S.
  const dng_matrix_3by3 hue(1, 0, 0, 0.033, 1 - 0.033, 0, -0.033, 0, 1 + 0.033);
  const dng_matrix_3by3 saturation(1, 0, 0, 0.04, 1 - 0.04, 0, 0.04, 0, 1 - 0.04);
  const dng_matrix_3by3 c = wz_calibration_matrix({10, -10, 0, 0, 0, 0});
  ExpectNear(c, dng_matrix_multiply(saturation, hue), 1e-15);
  for (uint32 r = 0; r < 3; ++r) EXPECT_NEAR(c[r][0] + c[r][1] + c[r][2], 1.0, 1e-15);
  const dng_matrix_3by3 any = wz_calibration_matrix({-7, 30, 12, -50, 100, -100});
  for (uint32 r = 0; r < 3; ++r) EXPECT_NEAR(any[r][0] + any[r][1] + any[r][2], 1.0, 1e-14);
}

TEST(CameraCalibration, MissingForwardMatricesOnly) {
  wz_camera_profile profile;
  const real64 a[] = {0.7542, -0.1658, -0.0263, -0.5303, 1.27, 0.2925, -0.0782, 0.1231, 0.7561};
  profile.SetColorMatrixUnknown(a);
  wz_compute_forward_matrices(profile);
  EXPECT_FALSE(profile.ForwardMatrix1().IsEmpty());
  EXPECT_TRUE(profile.ForwardMatrix2().IsEmpty());  // one colour matrix: one forward matrix

  wz_camera_profile kept;
  kept.SetColorMatrixA(a);
  kept.SetColorMatrixD65(a);
  kept.SetForwardMatrixA(a);
  wz_compute_forward_matrices(kept);
  EXPECT_TRUE(kept.ForwardMatrix2().IsEmpty());  // a first forward matrix means leave it
}

struct Built {
  std::vector<std::string> names;
  std::unique_ptr<wz_negative> negative;
};

// Negatives keep their host: one for the whole suite.
wz_host& SuiteHost() {
  static wz_host host;
  return host;
}

Built BuildFor(const char* model, int32 code = kBuiltinProfileNoModelCode, uint32 source = wz_source_maker_raw,
               uint32 channels = 3, bool rendered = false) {
  wz_host& host = SuiteHost();
  Built b;
  b.negative = wz_negative::Make(host);
  b.negative->SetModelName(model);
  b.negative->SetColorChannels(channels);
  b.negative->SetSourceKind(source);
  b.negative->SetRendered(rendered);
  wz_camera_profile::Build(host, *b.negative, code);
  for (uint32 i = 0; i < b.negative->CameraProfileCount(); ++i) {
    b.names.push_back(b.negative->CameraProfileByIndex(i).Name().Get());
  }
  return b;
}

using Names = std::vector<std::string>;

TEST(CameraProfiles, ProfilesForANegative) {
  const struct {
    const char* model;
    int32 code;
    uint32 source;
    Names names;
  } cases[] = {
      {"Canon EOS 20D", 362, wz_source_maker_raw, {"VWZ 4.4", "VWZ 2.4"}},
      {"canon eos 20d", 362, wz_source_maker_raw, {"VWZ 4.4", "VWZ 2.4"}},
      {"Canon EOS 5D Mark III", 362, wz_source_maker_raw, {"Matrix"}},
      {"Canon EOS-1D", 362, wz_source_maker_raw, {"VWZ 4.4", "VWZ 3.0", "VWZ 2.4"}},
      {"PENTAX K2000", 362, wz_source_maker_raw, {"Pentax 1.0", "VWZ 4.6"}},
      {"Sony RX100", 362, wz_source_maker_raw, {"Beta"}},
      {"Sony RX100", 362, wz_source_dng, {}},
      {"Leaf", 362, wz_source_maker_raw, {"Beta"}},
      {"LEAF", 362, wz_source_maker_raw, {}},  // the one row compared with case
      {"A Sony body", 357, wz_source_maker_raw, {"Matrix"}},
      {"Sony SLT-A55V", 362, wz_source_maker_raw, {"Matrix"}},
      {"A Sony body", 362, wz_source_maker_raw, {}},
      {"Canon PowerShot G1", 362, wz_source_maker_raw, {}},  // four colours, three channels
      {"", 362, wz_source_maker_raw, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.model << "\" code " << c.code << " source " << c.source);
    EXPECT_EQ(BuildFor(c.model, c.code, c.source).names, c.names);
  }
  // A four-colour camera gets its 3 x 4 derived forward matrices too.
  const Built four = BuildFor("Canon PowerShot G1", 362, wz_source_maker_raw, 4);
  EXPECT_EQ(four.names, (Names{"VWZ 4.4", "VWZ 2.4"}));
  EXPECT_EQ(four.negative->CameraProfileByIndex(0).ForwardMatrix1().Cols(), 4u);
  EXPECT_EQ(BuildFor("Canon EOS 20D", 362, wz_source_maker_raw, 1).names, Names{});
  EXPECT_EQ(BuildFor("Canon EOS 20D", 362, wz_source_jpeg, 3, true).names, Names{});
}

TEST(CameraProfiles, RowValues) {
  // The 20D: its own matrices adjusted; the "VWZ 4.4" copy has the same
  // colour matrices and forward matrices derived from them.
  const Built eos20d = BuildFor("Canon EOS 20D");
  const dng_camera_profile& derived = eos20d.negative->CameraProfileByIndex(0);
  const dng_camera_profile& older = eos20d.negative->CameraProfileByIndex(1);
  EXPECT_EQ(derived.ColorMatrix1(), older.ColorMatrix1());
  EXPECT_EQ(derived.ColorMatrix2(), older.ColorMatrix2());
  EXPECT_TRUE(older.ForwardMatrix1().IsEmpty());
  EXPECT_FALSE(derived.ForwardMatrix2().IsEmpty());
  wz_camera_profile unadjusted;
  const real64 a[] = {0.7542, -0.1658, -0.0263, -0.5303, 1.27, 0.2925, -0.0782, 0.1231, 0.7561};
  unadjusted.SetColorMatrixA(a);
  unadjusted.ApplyCalibrationAdjust({10, -10, 0, 0, 0, 0});
  EXPECT_EQ(older.ColorMatrix1(), unadjusted.ColorMatrix1());
  EXPECT_EQ(older.CalibrationIlluminant1(), 17u);
  EXPECT_EQ(older.CalibrationIlluminant2(), 21u);
  EXPECT_STREQ(older.ProfileCalibrationSignature().Get(), "com.kelbo");
  EXPECT_FALSE(wz_camera_profile_is_placeholder("Canon EOS 20D", 362));
  EXPECT_TRUE(wz_camera_profile_is_placeholder("Nikon D70", 362));

  // The 5D Mark III: a built-in matrix, forward matrices as stored.
  const Built mark3 = BuildFor("Canon EOS 5D Mark III");
  const dng_camera_profile& matrix = mark3.negative->CameraProfileByIndex(0);
  EXPECT_TRUE(matrix.WasBuiltinMatrix());
  EXPECT_NEAR(matrix.ForwardMatrix1()[0][0], 0.7868, 1e-12);
  EXPECT_NEAR(matrix.ForwardMatrix2()[2][2], 1.057, 1e-12);

  // The K2000's first profile loses signature and notice; its second keeps them.
  const Built k2000 = BuildFor("PENTAX K2000");
  EXPECT_STREQ(k2000.negative->CameraProfileByIndex(0).ProfileCalibrationSignature().Get(), "");
  EXPECT_STREQ(k2000.negative->CameraProfileByIndex(0).Copyright().Get(), "");
  EXPECT_STREQ(k2000.negative->CameraProfileByIndex(1).ProfileCalibrationSignature().Get(), "com.kelbo");
  EXPECT_FALSE(k2000.negative->CameraProfileByIndex(1).ForwardMatrix1().IsEmpty());

  // Table defaults for a model no row knows.
  wz_host host;
  const std::unique_ptr<wz_negative> unknown = wz_negative::Make(host);
  wz_camera_profile first, second;
  FillBuiltinCameraProfiles(*unknown, first, 362, second);
  EXPECT_STREQ(first.Name().Get(), "VWZ 2.4");
  EXPECT_STREQ(first.ProfileCalibrationSignature().Get(), "com.kelbo");
  EXPECT_TRUE(first.ColorMatrix1().IsEmpty());
  EXPECT_STREQ(second.Name().Get(), "");
  EXPECT_TRUE(second.ColorMatrix1().IsEmpty());

  // "Leaf Aptus-II 12" ends with D55 as its second illuminant.
  const std::unique_ptr<wz_negative> leaf = wz_negative::Make(host);
  leaf->SetModelName("Leaf Aptus-II 12");
  FillBuiltinCameraProfiles(*leaf, first, 362, second);
  EXPECT_EQ(first.CalibrationIlluminant2(), 20u);

  // An unknown model leaves a maker reader without profiles: bad format.
  const std::unique_ptr<wz_negative> nameless = wz_negative::Make(host);
  nameless->SetColorChannels(3);
  nameless->SetModelName("No Such Camera");
  EXPECT_EQ(DngErrorOf([&] { wz_require_camera_profiles(host, *nameless, 362); }), dng_error_bad_format);
  EXPECT_TRUE(wz_is_legacy_profile_name("vwz 4.3"));
  EXPECT_FALSE(wz_is_legacy_profile_name("VWZ 4.4"));
}

}  // namespace
