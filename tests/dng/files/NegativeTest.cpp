// The negative: setters and their rounding, size arithmetic and the default
// crop, the raw image stage, camera profiles and the colour conversions,
// raw digests, and the host's questions about a negative.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NegativeTestSupport.h"
#include "ReadImageTestSupport.h"
#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_temperature.h"

namespace {

using namespace dng_test;

// Fills w x h x spp samples, interleaved, with a sequence that restarts after 3900 entries because
// 37 and 3900 share no factor. Values lie in 100..3999, so they stay below the white level of 4095
// used with it. Index 37 gives 100 + 1369 = 1469.
std::vector<uint16> Ramp(uint32 w, uint32 h, uint32 spp = 1) {
  // The cast comes first so the product is formed in 64 bits and cannot wrap in 32.
  std::vector<uint16> v(uint64(w) * h * spp);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16(100 + (i * 37) % 3900);
  return v;
}

// One negative carries its state through the whole test, so the order of the blocks matters: the
// channel count set at the start is still what the host reports at the end.
TEST(NegativeTest, SettersAndSizes) {
  dng_host host;
  std::unique_ptr<dng_negative> n = dng_negative::Make(host);
  EXPECT_EQ(n->FinalWidth(), 0u);
  EXPECT_EQ(n->FinalHeight(), 0u);
  EXPECT_FALSE(n->IsMonochrome());
  n->SetColorChannels(1);
  EXPECT_TRUE(n->IsMonochrome());

  // Stored in hundredths with halves rounded away from zero: -0.005 is -0.5 hundredths and becomes
  // -1/100. A negative noise value is held at 0/100 instead.
  n->SetBaselineExposure(-0.005);
  EXPECT_EQ(n->BaselineExposureR(), dng_signed_rational(-1, 100));
  n->SetBaselineNoise(-1);
  EXPECT_EQ(n->BaselineNoiseR(), dng_unsigned_rational(0, 100));
  // Only a scale above 0 and up to 1 is accepted. 3/2 and 0/1 are ignored rather than clamped, so
  // the earlier 1/2 survives both calls; 1/1 is the upper limit and is taken.
  n->SetShadowScale(dng_unsigned_rational(1, 2));
  n->SetShadowScale(dng_unsigned_rational(3, 2));
  n->SetShadowScale(dng_unsigned_rational(0, 1));
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(1, 2));
  n->SetShadowScale(dng_unsigned_rational(1, 1));
  EXPECT_EQ(n->ShadowScaleR(), dng_unsigned_rational(1, 1));

  // Analog balance is divided by its smallest entry, (2, 4, 8) / 2 = (1, 2, 4), and an index past
  // the vector reads as 1.
  n->SetAnalogBalance(dng_vector_3(2, 4, 8));
  EXPECT_EQ(n->AnalogBalanceVector(), dng_vector_3(1, 2, 4));
  EXPECT_EQ(n->AnalogBalance(3), 1.0);
  // The neutral is divided by its largest entry instead: (2, 4, 8) / 8 = (0.25, 0.5, 1).
  n->SetCameraNeutral(dng_vector_3(2, 4, 8));
  EXPECT_EQ(n->CameraNeutral(), dng_vector_3(0.25, 0.5, 1));
  // A zero entry leaves no usable divisor, so the stored vector becomes empty and the previous
  // balance is dropped. The neutral below behaves the same way when its largest entry is 0.
  n->SetAnalogBalance(dng_vector_3(0, 4, 8));
  EXPECT_TRUE(n->AnalogBalanceVector().IsEmpty());
  n->SetCameraNeutral(dng_vector_3(-1, 0, 0));
  EXPECT_TRUE(n->CameraNeutral().IsEmpty());
  // Both coordinates are rounded to six decimals, which is why exact comparison works here.
  n->SetCameraWhiteXY(dng_xy_coordinate(0.31234567, 0.3290001));
  EXPECT_EQ(n->CameraWhiteXY(), dng_xy_coordinate(0.312346, 0.329));

  // Without linearisation info: 65535 for integer raw data, 1 for float.
  EXPECT_EQ(n->WhiteLevel(0), 65535u);
  // The default white level is worked out on each query from the stage 1 pixel type, so setting a
  // float image changes the answer without any setter for the level.
  n->SetStage1Image(host.MakeImage(dng_int_rect(0, 0, 2, 2), 1, ttFloat));
  EXPECT_EQ(n->WhiteLevel(0), 1u);
  // Called without a plane, the setter covers every plane; reading plane 2 shows that.
  n->SetWhiteLevel(4095);
  EXPECT_EQ(n->WhiteLevel(2), 4095u);

  // Crop of 100 at 60 on a stage 3 150 wide moves left to 50..150; a crop
  // wider than stage 3 is cut to it (never a negative left edge).
  n->SetDefaultCropOrigin(dng_unsigned_rational(60, 1), dng_unsigned_rational(0, 1));
  // Sizes are given as horizontal then vertical, while dng_int_rect takes top, left, bottom,
  // right. The image set next is therefore 80 high and 150 wide.
  n->SetDefaultCropSize(dng_unsigned_rational(100, 1), dng_unsigned_rational(80, 1));
  n->SetStage3Image(host.MakeImage(dng_int_rect(0, 0, 80, 150), 3, ttShort));
  EXPECT_EQ(n->DefaultCropArea(), dng_int_rect(0, 50, 80, 150));
  // The requested 90 rows are also more than the 80 available, so both directions are cut and the
  // origin of 60 falls back to 0.
  n->SetDefaultCropSize(dng_unsigned_rational(400, 1), dng_unsigned_rational(90, 1));
  EXPECT_EQ(n->DefaultCropArea(), dng_int_rect(0, 0, 80, 150));

  // The final size is crop times scale: 100 x 2 = 200 wide and 80 x 1 = 80 high, an aspect of 200
  // / 80 = 2.5. The pixel aspect is the ratio of the two scales alone.
  n->SetDefaultScale(dng_unsigned_rational(2, 1), dng_unsigned_rational(1, 1));
  n->SetDefaultCropSize(dng_unsigned_rational(100, 1), dng_unsigned_rational(80, 1));
  EXPECT_EQ(n->FinalWidth(), 200u);
  EXPECT_EQ(n->FinalHeight(), 80u);
  EXPECT_DOUBLE_EQ(n->AspectRatio(), 2.5);
  EXPECT_DOUBLE_EQ(n->PixelAspect(), 2.0);
  // Records the current sizes as the original ones. The final size includes the scale and is a
  // (vertical, horizontal) point, while the crop size stays unscaled at 100.
  n->FillDefaultSizes();
  EXPECT_EQ(n->OriginalDefaultFinalSize(), dng_int_point(80, 200));
  EXPECT_EQ(n->OriginalDefaultCropSizeH(), dng_unsigned_rational(100, 1));

  // The host answers opcodes' questions from the negative.
  EXPECT_EQ(host.NegativeColorChannels(*n), 1u);
  EXPECT_DOUBLE_EQ(host.NegativePixelAspect(*n), 2.0);
  host.SetNegativeIsPreview(*n);
  EXPECT_TRUE(n->IsPreview());
}

// Patterns are read back cell by cell, because the phase number alone does not tell which colour
// lands in the top left corner.
TEST(NegativeTest, MosaicSetUp) {
  dng_host host;
  std::unique_ptr<dng_negative> n = dng_negative::Make(host);
  n->SetCFAPlaneColors(0, 1, 2, 3);
  // Each string is the 2 x 2 cell row by row, in plane indices. Phase 1, "0112", has plane 0 top
  // left and plane 2 bottom right; the later tests use that phase.
  const char* expected[4] = {"1021", "0112", "2110", "1201"};
  for (uint32 phase = 0; phase < 4; ++phase) {
    n->SetBayerMosaic(phase);
    const dng_mosaic_info& m = *n->GetMosaicInfo();
    std::string got;
    for (int i = 0; i < 4; ++i) got += char('0' + m.fCFAPattern[i / 2][i % 2]);
    EXPECT_EQ(got, expected[phase]);
  }
  // The phase counts positions in a 6 x 6 base pattern: 7 = 1 x 6 + 1 starts at row 1, column 1.
  // The valid range is therefore 0..35, and 36 is a program error.
  n->SetFujiMosaic6x6(7);
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPattern[0][0], 1);  // base[1][1]
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPattern[0][1], 0);  // base[1][2]
  EXPECT_TRUE(n->GetMosaicInfo()->IsValidPattern());
  EXPECT_EQ(DngErrorOf([&] { n->SetFujiMosaic6x6(36); }), dng_error_program);
  // Two bits per cell, lowest bits first: 0x1B is 00 01 10 11 in binary, which reads 3, 2, 1, 0.
  // The four equal bytes repeat the same two rows, so the pattern size shrinks to 2 x 2.
  n->SetQuadMosaic(0x1B1B1B1B);  // indices 3 2 / 1 0 repeating, 2 rows
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPatternSize, dng_int_point(2, 2));
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPattern[0][0], 3);
  EXPECT_EQ(n->GetMosaicInfo()->fCFAPattern[1][1], 0);

  // The switch to four colours starts from a three-channel Bayer set-up. It adds a fourth neutral
  // entry equal to the green one, 1. The second call returns false, since the negative now has
  // four channels.
  n->SetBayerMosaic(1);
  n->SetColorChannels(3);
  n->SetCameraNeutral(dng_vector_3(0.5, 1, 0.25));
  EXPECT_TRUE(n->SetFourColorBayer());
  EXPECT_EQ(n->ColorChannels(), 4u);
  EXPECT_EQ(n->CameraNeutral()[3], 1.0);
  EXPECT_FALSE(n->SetFourColorBayer());
}

// k changes one matrix entry and thereby the colour data. Profiles that must coexist in one
// negative need different k values, since equal colour data makes one replace the other. A null
// name leaves the name unset.
std::unique_ptr<dng_camera_profile> Profile(const char* name, real64 k = 1.0, uint32 policy = 0) {
  auto p = std::make_unique<dng_camera_profile>();
  if (name) p->SetName(name);
  p->SetColorMatrix1(dng_matrix_3by3(k, 0, 0, 0, 1, 0, 0, 0, 1));
  p->SetCalibrationIlluminant1(21);
  p->SetEmbedPolicy(policy);
  return p;
}

// Covers three separate rules: replacing on add, lookup by name or fingerprint, and the choice of
// the profile to embed. The list is cleared between them so that indices start at 0 again.
TEST(NegativeTest, CameraProfiles) {
  dng_host host;
  std::unique_ptr<dng_negative> n = dng_negative::Make(host);
  n->AddCameraProfile(Profile(nullptr));
  ASSERT_EQ(n->CameraProfileCount(), 1u);
  EXPECT_STREQ(n->CameraProfileByIndex(0).Name().Get(), "Embedded");
  n->AddCameraProfile(Profile("Named"));  // same colour data replaces "Embedded"
  ASSERT_EQ(n->CameraProfileCount(), 1u);
  EXPECT_STREQ(n->CameraProfileByIndex(0).Name().Get(), "Named");

  n->ClearCameraProfiles();
  // The growing count gives factors 1.0, 1.1, 1.2, 1.3 and 1.4, so all five profiles stay. Their
  // order matters below: the first is the fallback and index 2 is "X v1".
  for (const char* name : {"Portrait beta", "Portrait", "X v1", "X v2", "Camera Standard v2"}) {
    n->AddCameraProfile(Profile(name, 1.0 + n->CameraProfileCount() * 0.1));
  }
  // A failed lookup returns null, which becomes "none" so that it can be compared like a name.
  auto byName = [&](const char* id, bool useDefault = true) {
    const dng_camera_profile* p = n->CameraProfileByID(dng_camera_profile_id(id), useDefault);
    return p ? std::string(p->Name().Get()) : std::string("none");
  };
  // An exact name wins over "Portrait beta", although that was added earlier. Without an exact
  // match, a version suffix is disregarded and the highest version is taken, so "X" finds v2
  // rather than v1; letter case does not matter either.
  EXPECT_EQ(byName("Portrait"), "Portrait");
  EXPECT_EQ(byName("X"), "X v2");
  EXPECT_EQ(byName("camera standard"), "Camera Standard v2");
  // With no match at all the first profile is returned, unless the caller turns the default off.
  EXPECT_EQ(byName("Nothing like it"), "Portrait beta");
  EXPECT_EQ(byName("Nothing like it", false), "none");
  // An ID made from a fingerprint alone finds its profile without any name.
  const dng_digest16 fp = n->CameraProfileByIndex(2).Fingerprint();
  EXPECT_STREQ(n->CameraProfileByID(dng_camera_profile_id(fp))->Name().Get(), "X v1");

  // While both profiles have policy 2, the first one is chosen. Adding one with policy 1 changes
  // the choice to it even though it comes last, so policy outranks position.
  n->ClearCameraProfiles();
  n->AddCameraProfile(Profile("A", 1.0, 2));
  n->AddCameraProfile(Profile("B", 1.1, 2));
  EXPECT_STREQ(n->CameraProfileToEmbed(n->Metadata())->Name().Get(), "A");
  n->AddCameraProfile(Profile("C", 1.2, 1));
  EXPECT_STREQ(n->CameraProfileToEmbed(n->Metadata())->Name().Get(), "C");
}

// Uses profiles with simple diagonal matrices, so that the expected white points and matrices can
// be worked out by hand.
TEST(NegativeTest, ColorSpec) {
  dng_host host;
  std::unique_ptr<dng_negative> n = dng_negative::Make(host);
  n->SetColorChannels(3);
  // A camera whose colour matrix maps D50 to (1, 1, 1).
  const dng_vector_3 d50 = dng_xyz_D50();
  auto p = std::make_unique<dng_camera_profile>();
  p->SetColorMatrix1(dng_matrix_3by3(1 / d50[0], 0, 0, 0, 1 / d50[1], 0, 0, 0, 1 / d50[2]));
  // This matrix differs from the first but carries the same illuminant. There is then no
  // temperature range to interpolate over: both temperatures read 5000 and the first matrix is
  // used. A share of this one would move the white point checked below away from D50.
  p->SetColorMatrix2(dng_matrix_3by3(1.2 / d50[0], 0, 0, 0, 1 / d50[1], 0, 0, 0, 0.8 / d50[2]));
  p->SetCalibrationIlluminant1(21);
  p->SetCalibrationIlluminant2(21);
  // Ownership passes to the negative and p is null afterwards, so the profile is fetched by index
  // from here on.
  n->AddCameraProfile(std::move(p));
  {
    // The enclosing block ends before the profiles are cleared, so this object does not outlive
    // the profile it was built from.
    dng_color_spec colors(*n, &n->CameraProfileByIndex(0));
    EXPECT_EQ(colors.Temperature1(), 5000.0);
    EXPECT_EQ(colors.Temperature2(), 5000.0);
    const dng_xy_coordinate white = colors.NeutralToWhitePointXY(dng_vector_3(1, 1, 1));
    // The stored matrices are rounded to 1/10000.
    EXPECT_NEAR(white.x, 0.3457, 1e-4);
    EXPECT_NEAR(white.y, 0.3585, 1e-4);
    // No entry of the neutral may drop below 0.001, however extreme the chosen white is.
    colors.SetWhitePointXY(dng_xy_coordinate(0.05, 0.9));  // far outside the gamut
    for (uint32 i = 0; i < 3; ++i) EXPECT_GE(colors.CameraNeutralVector()[i], 0.001);
    // With D50 as the white point the camera neutral is (1, 1, 1), so the camera-to-PCS matrix
    // must send that vector back to D50. The tolerance again covers the rounded matrix entries.
    colors.SetWhitePointXY(dng_xy_coordinate_D50());
    const dng_vector xyz = dng_matrix_times_vector(colors.CameraToPCSMatrix(), dng_vector_3(1, 1, 1));
    EXPECT_NEAR(xyz[0], d50[0], 1e-4);
    EXPECT_NEAR(xyz[2], d50[2], 1e-4);
  }
  n->ClearCameraProfiles();
  auto two = std::make_unique<dng_camera_profile>();
  two->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  two->SetColorMatrix2(dng_matrix_3by3(2, 0, 0, 0, 1, 0, 0, 0, 1));
  two->SetCalibrationIlluminant1(21);
  // The illuminants are given in descending temperature order on purpose: code 21 reads as 6500
  // and code 17 as 2850. The colour spec sorts them and swaps the matrices along with them, so
  // Temperature1 belongs to ColorMatrix2.
  two->SetCalibrationIlluminant2(17);
  n->AddCameraProfile(std::move(two));
  // An empty ID matches nothing by name or fingerprint, so the only profile in the negative is
  // used.
  std::unique_ptr<dng_color_spec> colors = n->MakeColorSpec(dng_camera_profile_id());
  EXPECT_EQ(colors->Temperature1(), 2850.0);
  EXPECT_EQ(colors->Temperature2(), 6500.0);
  dng_temperature_tint warm;
  // 2000 lies under the lower temperature of 2850. Weights are not extrapolated past the ends, so
  // an exact matrix comparison is possible.
  warm.SetTemperature(2000);
  // Below both temperatures: illuminant A's matrix alone.
  EXPECT_EQ(colors->ColorMatrixForWhite(warm.ToXY()), n->CameraProfileByIndex(0).ColorMatrix2());

  // A colour negative without a profile is treated as bad input, while a stubbed profile is a
  // caller's mistake; the two give different error codes.
  EXPECT_EQ(DngErrorOf([&] { dng_color_spec s(*n, nullptr); }), dng_error_bad_format);
  auto stub = Profile("Stub");
  stub->SetWasStubbed();
  EXPECT_EQ(DngErrorOf([&] { dng_color_spec s(*n, stub.get()); }), dng_error_program);
}

// The target version and a transparency mask decide which stage is kept as the raw image. The
// stage is checked right after stage 2 is built, before stage 3 exists.
TEST(NegativeTest, RawImageStage) {
  DngRecipe s;
  s.samples = Ramp(s.width, s.height);
  s.white = {4095};
  const std::string file = BuildDng(s);
  // Stage 0 keeps the samples as they were read, which the loop confirms against the recipe. The
  // mask under the 1.3 target pushes the kept stage to 4, and target version 0 gives 5.
  const struct {
    uint32 version;
    bool mask;
    int32 stage;
  } cases[] = {{0, false, 5}, {dngVersion_1_4_0_0, false, 0}, {dngVersion_1_3_0_0, true, 4}};
  for (const auto& c : cases) {
    dng_host host;
    // Set before the file is opened, because the same host serves every reading and building step.
    host.SetTargetDNGVersion(c.version);
    OpenedDng o = OpenToStage1(file, host);
    // The mask has to be in place before stage 2 is built, since that call settles the raw stage.
    // Its 12 rows and 16 columns match the default size of the recipe.
    if (c.mask) o.negative->SetTransparencyMask(host.MakeImage(dng_int_rect(0, 0, 12, 16), 1, ttByte));
    o.negative->BuildStage2Image(host);
    EXPECT_EQ(o.negative->RawImageStage(), c.stage);
    if (c.stage == 0) {
      EXPECT_EQ(PlaneValues(o.negative->RawImage(), 0), std::vector<double>(s.samples.begin(), s.samples.end()));
    }
    o.negative->BuildStage3Image(host, -1);
    ASSERT_NE(o.negative->Stage3Image(), nullptr);
    EXPECT_EQ(o.negative->Stage3Image()->Planes(), 3u);
  }
}

class LinearHost : public dng_host {
 public:
  bool WantsLinearDNG(const dng_negative*) const override { return true; }
};

// Each block builds its own negative and host, so no rule depends on the state left by another.
TEST(NegativeTest, StageBuildingRules) {
  {
    // Float raw data a 1.3 file cannot hold: kept at stage 2, which would
    // have to be converted, and this class has no conversion.
    dng_host host;
    host.SetTargetDNGVersion(dngVersion_1_3_0_0);
    std::unique_ptr<dng_negative> n = dng_negative::Make(host);
    n->SetStage1Image(host.MakeImage(dng_int_rect(0, 0, 4, 4), 1, ttFloat));
    n->SetWhiteLevel(1);
    // The raw stage is chosen before the conversion fails, so the two checks that follow still see
    // stage 2 on the negative.
    EXPECT_EQ(DngErrorOf([&] { n->BuildStage2Image(host); }), dng_error_not_implemented);
    EXPECT_EQ(n->RawImageStage(), 2);
    EXPECT_TRUE(n->MustDefloatStage2(host));
  }
  {
    // Columns doubled by the layout, raw image kept at stage 3: the scale of
    // 2 is folded into the crop and scale rationals.
    LinearHost host;
    host.SetTargetDNGVersion(dngVersion_1_4_0_0);
    std::unique_ptr<dng_negative> n = dng_negative::Make(host);
    auto stage1 = host.MakeImage(dng_int_rect(0, 0, 4, 8), 1, ttShort);
    // Filled before the move below, after which stage1 is null.
    stage1->SetConstant(1000, stage1->Bounds());
    n->SetStage1Image(std::move(stage1));
    n->SetCFAPlaneColors(0, 1, 2, 3);
    n->SetBayerMosaic(1);
    // The mosaic info exists only once a pattern is set, so the layout is changed after
    // SetBayerMosaic. Writing through the pointer alters the negative itself.
    n->GetMosaicInfo()->fCFALayout = 4;
    n->SetDefaultCropSize(dng_unsigned_rational(8, 1), dng_unsigned_rational(4, 1));
    n->BuildStage2Image(host);
    // Columns go from 8 to 16, the crop width from 8 to 16 and the scale from 1 to 1/2, so the
    // final width stays 16 x 1/2 = 8. As the kept raw image already has the full size, the
    // raw-to-full scale returns to 1 and the mosaic info is dropped.
    n->BuildStage3Image(host);
    EXPECT_EQ(n->RawImageStage(), 3);
    EXPECT_EQ(n->Stage3Image()->Size(), dng_int_point(4, 16));
    EXPECT_EQ(n->DefaultCropSizeH(), dng_unsigned_rational(16, 1));
    EXPECT_EQ(n->DefaultScaleH(), dng_unsigned_rational(1, 2));
    EXPECT_EQ(n->RawToFullScaleH(), 1.0);
    EXPECT_EQ(n->GetMosaicInfo(), nullptr);
  }
  {
    // Two planes with a pattern and every plane asked for: merged, with the
    // stage-3 gain from the baseline exposure.
    dng_host host;
    std::unique_ptr<dng_negative> n = dng_negative::Make(host);
    n->SetStage1Image(host.MakeImage(dng_int_rect(0, 0, 4, 4), 2, ttShort));
    n->SetCFAPlaneColors(0, 1, 2, 3);
    n->SetBayerMosaic(1);
    // One stop of baseline exposure becomes a linear gain of 2 to the power 1, that is 2.0.
    n->SetBaselineExposure(1.0);
    n->BuildStage2Image(host);
    n->BuildStage3Image(host, -1);
    EXPECT_EQ(n->Stage3Gain(), 2.0);
    EXPECT_EQ(n->Stage3Image()->Planes(), 3u);
  }
  {
    // No pattern: stage 2 becomes stage 3 and the scales stay 1.
    dng_host host;
    std::unique_ptr<dng_negative> n = dng_negative::Make(host);
    n->SetStage1Image(host.MakeImage(dng_int_rect(0, 0, 4, 6), 3, ttShort));
    n->BuildStage2Image(host);
    // Taken before stage 3 is built, so the address can show that the image is handed on rather
    // than copied.
    const dng_image* stage2 = n->Stage2Image();
    n->BuildStage3Image(host);
    EXPECT_EQ(n->Stage3Image(), stage2);
    EXPECT_EQ(n->RawToFullScaleH(), 1.0);
  }
  {
    // ColorimetricReference 1: the white is D50 whatever AsShotNeutral says.
    DngRecipe s;
    s.samples = Ramp(s.width, s.height);
    s.white = {4095};
    // The file still contains AsShotNeutral, which BuildDng writes each time, so the tag really
    // competes with this one. The second file, without the extra entry, shows the neutral 1/2, 1,
    // 2/3 being used, with 2/3 rounded to six decimals.
    s.extra.push_back(Short(tcColorimetricReference, {1}));
    dng_host host;
    OpenedDng o = OpenToStage1(BuildDng(s), host);
    EXPECT_EQ(o.negative->CameraWhiteXY(), dng_xy_coordinate_D50());
    EXPECT_FALSE(o.negative->HasCameraNeutral());
    s.extra.clear();
    OpenedDng plain = OpenToStage1(BuildDng(s), host);
    EXPECT_EQ(plain.negative->CameraNeutral(), dng_vector_3(0.5, 1, 0.666667));
  }
}

// Rebuilds the new digest by hand from tiles, then checks the plane order and the old digest's
// independence from sample width.
TEST(NegativeTest, RawDigests) {
  dng_host host;
  // 300 x 600: a 2 x 3 grid; the new digest is the MD5 of six MD5s.
  dng_simple_image image(dng_int_rect(0, 0, 300, 600), 2, ttShort, gDefaultDNGAllocator);
  image.SetConstant(0, image.Bounds());
  dng_find_new_raw_image_digest_task task(image, ttShort);
  host.PerformAreaTask(task, image.Bounds());
  dng_md5_printer tile, all;
  // Sized for the largest tile, 256 x 256 pixels of 2 planes and 2 bytes; smaller tiles hash only
  // a leading part of it. All samples being zero, their order inside a tile does not affect the
  // expected value.
  std::vector<uint8> zeros(256 * 256 * 2 * 2);
  // 600 columns split into 256 + 256 + 88 and 300 rows into 256 + 44. The last tile thus has 88 x
  // 44 x 4 = 15488 bytes.
  const uint32 widths[3] = {256, 256, 88}, heights[2] = {256, 44};
  // Rows form the outer loop because tile digests are combined from left to right, then downwards,
  // whatever order the tiles were processed in.
  for (uint32 h : heights) {
    for (uint32 w : widths) {
      dng_md5_printer one;
      one.Process(zeros.data(), uint64(w) * h * 4);
      all.Process(one.Result().data, 16);
    }
  }
  EXPECT_EQ(task.Result(), all.Result());

  // Planes are hashed one after the other: swapping them changes it.
  dng_simple_image a(dng_int_rect(0, 0, 2, 2), 2, ttShort, gDefaultDNGAllocator);
  dng_simple_image b(dng_int_rect(0, 0, 2, 2), 2, ttShort, gDefaultDNGAllocator);
  a.SetConstant(0, a.Bounds());
  b.SetConstant(0, b.Bounds());
  a.CopyImageArea(b, b.Bounds(), 0, 1);
  // A one-pixel buffer reused for both images: it puts the value 1 at the top left of plane 0 in
  // a, and of plane 1 in b. All other samples are zero, so only the plane differs.
  dng_pixel_buffer pb;
  pb.fArea = dng_int_rect(0, 0, 1, 1);
  pb.fPixelType = ttShort;
  pb.fPixelSize = 2;
  uint16 one = 1;
  pb.fData = &one;
  a.Put(pb);
  pb.fPlane = 1;
  b.Put(pb);
  // A fresh task for each image keeps the tile digests of one out of the result of the other.
  auto newDigest = [&](const dng_image& im, uint32 type) {
    dng_find_new_raw_image_digest_task t(im, type);
    host.PerformAreaTask(t, im.Bounds());
    return t.Result();
  };
  EXPECT_NE(newDigest(a, ttShort), newDigest(b, ttShort));

  // An 8-bit image's old digest equals that of the same values in 16 bits.
  dng_simple_image bytes(dng_int_rect(0, 0, 20, 7), 1, ttByte, gDefaultDNGAllocator);
  dng_simple_image words(dng_int_rect(0, 0, 20, 7), 1, ttShort, gDefaultDNGAllocator);
  bytes.SetConstant(200, bytes.Bounds());
  words.SetConstant(200, words.Bounds());
  EXPECT_EQ(dng_compute_raw_image_digest(bytes, host), dng_compute_raw_image_digest(words, host));
}

// A digest mismatch marks the negative damaged but does not throw, so each case expects error 0
// and reads the outcome from IsDamaged.
TEST(NegativeTest, DigestValidationAndUniqueID) {
  DngRecipe s;
  s.samples = Ramp(s.width, s.height);
  s.white = {4095};
  dng_host host;
  // The digests of the samples as this reader computes them.
  OpenedDng plain = OpenToStage1(BuildDng(s), host);
  plain.negative->FindRawImageDigest(host);
  plain.negative->FindNewRawImageDigest(host);
  const dng_digest16 oldDigest = plain.negative->RawImageDigest();
  const dng_digest16 newDigest = plain.negative->NewRawImageDigest();
  // The length is passed explicitly, as a digest may contain zero bytes that would end a C string
  // early.
  auto text = [](const dng_digest16& d) { return std::string(reinterpret_cast<const char*>(d.data), 16); };

  // A changed sample is detected through either digest. The old digest tolerates a difference in
  // stored byte 2 but not in byte 9, while the new one tolerates neither kind tested here. The
  // last case has a wrong sample and is still accepted, because it is read for preview.
  const struct {
    bool useNew;
    int flipByte;  // in the stored digest, -1 for none
    bool flipSample;
    bool preview;
    bool damaged;
  } cases[] = {
      {false, -1, false, false, false}, {true, -1, false, false, false}, {false, -1, true, false, true},
      {true, -1, true, false, true},    {false, 2, false, false, false}, {false, 9, false, false, true},
      {true, 2, false, false, true},    {true, -1, true, true, false},
  };
  for (const auto& c : cases) {
    DngRecipe t = s;
    dng_digest16 d = c.useNew ? newDigest : oldDigest;
    // One flipped bit is enough to make the stored digest differ from the computed one.
    if (c.flipByte >= 0) d.data[c.flipByte] ^= 0x40;
    (c.useNew ? t.newRawDigest : t.rawDigest) = text(d);
    // Changes sample 37 from 1469 to 1468 after the digest was taken, the smallest change a sample
    // can have.
    if (c.flipSample) t.samples[37] ^= 1;
    dng_host h;
    h.SetForPreview(c.preview);
    OpenedDng o;
    // The steps are spelled out instead of calling OpenToStage1, because the preview flag must be
    // set between reading stage 1 and validating the digest. The parts live in o, so they remain
    // valid after the lambda ends.
    ASSERT_EQ(DngErrorOf([&] {
                dng_host& hh = h;
                o.bytes = BuildDng(t);
                o.stream = std::make_unique<dng_stream>(o.bytes.data(), uint32(o.bytes.size()));
                o.info = std::make_unique<dng_info>();
                o.info->Parse(hh, *o.stream);
                o.info->PostParse(hh);
                o.negative = dng_negative::Make(hh);
                o.negative->Parse(hh, *o.stream, *o.info);
                o.negative->ReadStage1Image(hh, *o.stream, *o.info);
                if (c.preview) o.negative->SetIsPreview(true);
                o.negative->ValidateRawImageDigest(hh);
              }),
              0);
    EXPECT_EQ(o.negative->IsDamaged(), c.damaged) << c.useNew << c.flipByte << c.flipSample << c.preview;
  }

  // The unique id follows the model, the crop and the opcodes, not the rest.
  auto uniqueID = [&](auto change) {
    OpenedDng o = OpenToStage1(BuildDng(s), host);
    change(*o.negative);
    o.negative->ComputeRawDataUniqueID(host);
    return o.negative->RawDataUniqueID();
  };
  const dng_digest16 base = uniqueID([](dng_negative&) {});
  EXPECT_FALSE(base.IsNull());
  EXPECT_EQ(uniqueID([](dng_negative& n) { n.SetBaselineExposure(1.0); }), base);
  EXPECT_NE(uniqueID([](dng_negative& n) { n.SetModelName("Other"); }), base);
  EXPECT_NE(uniqueID([](dng_negative& n) {
              n.SetDefaultCropOrigin(dng_unsigned_rational(1, 1), dng_unsigned_rational(0, 1));
            }),
            base);
  EXPECT_NE(uniqueID([](dng_negative& n) {
              n.OpcodeList3().Append(std::make_unique<dng_opcode_TrimBounds>(dng_int_rect(0, 0, 4, 4)));
            }),
            base);
}

// The image exceeds 256 pixels in both directions and uses black levels with row and column
// deltas, so the work can be divided among threads while neighbouring pixels still need different
// corrections.
TEST(NegativeTest, ThreadsGiveTheSameResults) {
  DngRecipe s;
  s.width = 600;
  s.height = 420;
  s.samples = Ramp(s.width, s.height);
  s.black = {128, 130, 129, 131};
  s.blackRows = s.blackCols = 2;
  // One delta per active column: the area below runs from column 4 to 596, which is 600 - 8 = 592.
  // Rows run from 2 to 416, which is 420 - 6 = 414. The counts must follow the area if it changes.
  for (uint32 x = 0; x < s.width - 8; ++x) s.deltaH.push_back(double(x % 7) * 0.25);
  for (uint32 y = 0; y < s.height - 6; ++y) s.deltaV.push_back(double(y % 5) - 2.0);
  s.activeArea = {2, 4, s.height - 4, s.width - 4};
  s.white = {4095};
  const std::string file = BuildDng(s);
  std::string first;
  dng_digest16 firstID;
  // The single-threaded run has to come first, as it supplies the bytes and the ID that the other
  // runs are compared with.
  for (const uint32 threads : {1u, 4u, 8u}) {
    ThreadedHost host(threads);
    host.SetTargetDNGVersion(dngVersion_1_4_0_0);
    OpenedDng o = OpenToStage1(file, host);
    o.negative->BuildStage2Image(host);
    o.negative->BuildStage3Image(host);
    o.negative->ComputeRawDataUniqueID(host);
    const std::string bytes = ImageBytes(*o.negative->Stage3Image());
    if (threads == 1) {
      first = bytes;
      firstID = o.negative->RawDataUniqueID();
    } else {
      EXPECT_TRUE(SameBytes(bytes, first)) << threads;
      EXPECT_EQ(o.negative->RawDataUniqueID(), firstID) << threads;
    }
  }
}

}  // namespace

// A value outside the file: one that decides the pixels ends the read with
// the end-of-file error, an optional one is left out and marks the negative
// damaged.
TEST(NegativeTest, ValuesOutsideTheFile) {
  // Constant samples are enough, since only the error code and the damaged flag are checked.
  DngRecipe base;
  base.samples.assign(base.width * base.height, 1000);
  // A list of one opcode (TrimBounds) that keeps the whole image.
  std::string opcodes("\0\0\0\1\0\0\0\6\1\3\0\0\0\0\0\0\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\x0C\0\0\0\x10", 36);
  // Every value here takes more than 4 bytes, because TIFF keeps shorter ones inside the directory
  // entry, where a wrong offset would have no effect. The opcode string needs its explicit length
  // of 36, as it contains zero bytes.
  const struct {
    const char* name;
    Entry entry;
    bool shapesImage;
  } cases[] = {
      {"opcode list", Bytes(tcOpcodeList1, ttUndefined, opcodes), true},
      {"linearisation table", Short(tcLinearizationTable, {0, 30000, 65535}), true},
      {"black level", Rational(tcBlackLevel, {100, 1}), true},
      {"active area", Long(tcActiveArea, {0, 0, 12, 16}), true},
      {"artist", Ascii(tcArtist, "Someone who was there"), false},
      {"XMP packet", Bytes(tcXMP, ttUndefined, std::string(40, ' ')), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The run with a good offset comes first and proves that the entry itself is accepted, so a
    // failure in the second run is due to the offset alone.
    for (const bool outside : {false, true}) {
      DngRecipe r = base;
      Entry e = c.entry;
      // Just under 2^31, far beyond the end of these small files.
      if (outside) e.offsetOverride = 0x7FFFFF00;
      r.extra.push_back(e);
      dng_host host;
      std::unique_ptr<dng_negative> negative;
      // Only the negative is kept; the stream and the parsed info are gone once this statement
      // ends. If opening throws, the assignment does not happen and negative stays null, which is
      // why the failing cases skip the checks below.
      const int32 error = DngErrorOf([&] { negative = OpenToStage1(BuildDng(r), host).negative; });
      if (outside && c.shapesImage) {
        EXPECT_EQ(error, dng_error_end_of_file);
        continue;
      }
      ASSERT_EQ(error, 0);
      EXPECT_EQ(negative->IsDamaged(), outside);
    }
  }
}
