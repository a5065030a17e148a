// The Samsung and Canon maker-note lens corrections as WarpRectilinear
// opcodes in the negative's third list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_canon_distortion.h"
#include "raw/formats/wz_samsung_lens_correction.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "tests/support/ErrorCode.h"

namespace {

// Holds what a correction needs to run: the shared maker-note data goes in and the opcode comes
// out on the negative. The host is declared before the negative because the negative is made from
// it, and members are destroyed in reverse order, so the host outlives the negative.
struct Maker {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  wz_shared shared;

  // The default crop, in stage-3 pixels (no stage-3 image, so nothing cuts it).
  explicit Maker(const dng_int_rect& crop) {
    // Horizontal comes before vertical in both setters, so left precedes top and width precedes
    // height. The corner is cast to unsigned, so it must not be negative.
    negative->SetDefaultCropOrigin(dng_unsigned_rational(uint32(crop.l), 1), dng_unsigned_rational(uint32(crop.t), 1));
    negative->SetDefaultCropSize(dng_unsigned_rational(crop.Width(), 1), dng_unsigned_rational(crop.Height(), 1));
  }

  uint32 Count() const { return negative->OpcodeList3().Count(); }
  // Needs an opcode in the list, so tests assert Count() first. The cast is to a reference: an
  // opcode of another type throws std::bad_cast instead of giving a null pointer.
  const dng_warp_params_rectilinear& Params() const {
    return dynamic_cast<const wz_opcode_WarpRectilinear&>(negative->OpcodeList3().Entry(0)).Params();
  }
};

// 600 x 800: a half-diagonal of 500 pixels.
const dng_int_rect kCrop(0, 0, 600, 800);

// Radii are in pixels and the factors in 1/10000, so 10200 means 2% larger. The three vectors run
// in parallel, one entry per radius.
void SetSamsungTable(wz_samsung_lens_data& data, std::vector<uint16> radius, std::vector<uint16> red,
                     std::vector<uint16> blue) {
  data.fCARadius = std::move(radius);
  data.fCARed = std::move(red);
  data.fCABlue = std::move(blue);
}

// The values are pairs of a mantissa and a power of ten: {1, 0, 4, -8, ...} reads as 1, then 4e-8.
// The copy has no bound of its own, so the list must not be longer than fDistortion; a shorter one
// would leave the later values as they were.
void SetSamsungDistortion(wz_samsung_lens_data& data, std::initializer_list<int32> values) {
  std::copy(values.begin(), values.end(), data.fDistortion);
}

}  // namespace

TEST(SamsungLensCorrection, TrivialOrDegenerateDataAddsNothing) {
  const struct {
    const char* name;
    dng_int_rect crop;
    dng_int_rect active;
    std::initializer_list<int32> distortion;
    // How many of the three radii below go into the table; a larger number would run past their
    // end. The empty crop and the empty active area come with a real distortion, so only the
    // missing area can explain the absent opcode. In the out-of-range case, 4 and 400 stand for
    // 4e400, above the largest double of about 1.8e308.
    size_t tableEntries;
  } cases[] = {
      {"distortion (1, 0, ...) alone", kCrop, kCrop, {1, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"all zero", kCrop, kCrop, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"empty crop", dng_int_rect(0, 0, 0, 0), kCrop, {1, 0, 4, -8, 0, 0, 0, 0}, 3},
      {"one table entry", kCrop, kCrop, {1, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"a coefficient beyond double range", kCrop, kCrop, {1, 0, 4, 400, 0, 0, 0, 0}, 0},
      {"an empty active area", kCrop, dng_int_rect(0, 0, 0, 0), {1, 0, 4, -8, 0, 0, 0, 0}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Maker maker(k.crop);
    SetSamsungDistortion(maker.shared.fSamsungLens, k.distortion);
    const std::vector<uint16> radii = {100, 300, 450};
    SetSamsungTable(maker.shared.fSamsungLens, std::vector<uint16>(radii.begin(), radii.begin() + k.tableEntries),
                    std::vector<uint16>(k.tableEntries, 10100), std::vector<uint16>(k.tableEntries, 9900));
    wz_add_samsung_lens_correction(maker.shared, *maker.negative, k.active);
    EXPECT_EQ(maker.Count(), 0u);
  }
}

TEST(SamsungLensCorrection, DistortionAloneIsOnePlaneOverTheHalfDiagonal) {
  // The second pass adds a table with a blue factor of 1/10000. Had it been used, there would be
  // three planes with a tiny blue one, so the same single plane both times shows that it was
  // ignored.
  for (const bool repeatedRadii : {false, true}) {
    SCOPED_TRACE(repeatedRadii);
    Maker maker(kCrop);
    // k1 = 4e-8 per squared pixel, k2 = -3e-13: 0.01 and -0.01875 over 500 pixels.
    SetSamsungDistortion(maker.shared.fSamsungLens, {1, 0, 4, -8, -3, -13, 0, 0});
    // A table whose radii repeat is not one.
    if (repeatedRadii) SetSamsungTable(maker.shared.fSamsungLens, {100, 100, 300}, {10100, 10100, 10100}, {1, 1, 1});
    wz_add_samsung_lens_correction(maker.shared, *maker.negative, kCrop);
    ASSERT_EQ(maker.Count(), 1u);
    const dng_warp_params_rectilinear& p = maker.Params();
    EXPECT_EQ(p.fPlanes, 1u);
    EXPECT_DOUBLE_EQ(p.fRadParams[0][0], 1.0);
    // The opcode's radius is 1 at the half-diagonal, so a coefficient per squared pixel is
    // multiplied by 500^2 and the next one by 500^4.
    EXPECT_NEAR(p.fRadParams[0][1], 0.01, 1e-15);
    EXPECT_NEAR(p.fRadParams[0][2], -0.01875, 1e-15);
    EXPECT_EQ(p.fRadParams[0][3], 0.0);
    EXPECT_EQ(p.fCenter, dng_point_real64(0.5, 0.5));
    // Flag 1 marks a DNG opcode as optional: a reader that does not know it may skip it.
    EXPECT_EQ(maker.negative->OpcodeList3().Entry(0).Flags(), 1u);
  }
}

TEST(SamsungLensCorrection, ATableGivesThreePlanesAroundAnIdentityGreen) {
  Maker maker(kCrop);
  SetSamsungDistortion(maker.shared.fSamsungLens, {1, 0, 0, 0, 0, 0, 0, 0});
  // Red 2% and blue 1% larger everywhere: the fit takes half of each.
  SetSamsungTable(maker.shared.fSamsungLens, {100, 300, 450}, {10200, 10200, 10200}, {9800, 9800, 9800});
  wz_add_samsung_lens_correction(maker.shared, *maker.negative, kCrop);
  ASSERT_EQ(maker.Count(), 1u);
  const dng_warp_params_rectilinear& p = maker.Params();
  EXPECT_EQ(p.fPlanes, 3u);
  EXPECT_TRUE(p.IsRadNOPForPlane(1));
  for (uint32 r = 0; r <= 10; ++r) {
    // Evaluate gives the warped radius, not the ratio, hence the factor r / 10. At r = 5 red
    // expects 0.505 and blue 0.495.
    EXPECT_NEAR(p.Evaluate(0, r / 10.0), 1.01 * r / 10.0, 1e-9);
    EXPECT_NEAR(p.Evaluate(2, r / 10.0), 0.99 * r / 10.0, 1e-9);
  }
}

TEST(SamsungLensCorrection, RadiiBeyondTheHalfDiagonalClampToOne) {
  std::vector<real64> coefficients[2];
  // Over the half-diagonal of 500 these are 1.0 and 1.8. Once the second is clamped to 1, both
  // tables hold the same points.
  const uint16 lastRadius[2] = {500, 900};
  for (uint32 i = 0; i < 2; ++i) {
    Maker maker(kCrop);
    SetSamsungDistortion(maker.shared.fSamsungLens, {1, 0, 4, -8, 0, 0, 0, 0});
    SetSamsungTable(maker.shared.fSamsungLens, {100, 250, lastRadius[i]}, {10010, 10030, 10050}, {9990, 9970, 9950});
    wz_add_samsung_lens_correction(maker.shared, *maker.negative, kCrop);
    ASSERT_EQ(maker.Count(), 1u);
    const dng_warp_params_rectilinear& p = maker.Params();
    // Green carries the distortion.
    EXPECT_NEAR(p.fRadParams[1][1], 0.01, 1e-15);
    for (uint32 plane : {0u, 2u})
      for (uint32 c = 0; c < 4; ++c) coefficients[i].push_back(p.fRadParams[plane][c]);
  }
  // Exact equality is meant: after the clamp both fits start from identical numbers.
  EXPECT_EQ(coefficients[0], coefficients[1]);
}

TEST(SamsungLensCorrection, TheCentreAndRatioComeFromTheCropInTheActiveArea) {
  dng_point_real64 center;
  // A 600 x 800 crop in the middle of 1200 x 1600: half the distance.
  const real64 g = wz_samsung_warp_center(dng_int_rect(300, 400, 900, 1200), dng_int_rect(8, 8, 1208, 1608), center);
  EXPECT_DOUBLE_EQ(g, 0.5);
  EXPECT_EQ(center, dng_point_real64(0.5, 0.5));

  Maker maker(dng_int_rect(300, 400, 900, 1200));
  SetSamsungDistortion(maker.shared.fSamsungLens, {1, 0, 4, -8, 0, 0, 0, 0});
  wz_add_samsung_lens_correction(maker.shared, *maker.negative, dng_int_rect(0, 0, 1200, 1600));
  ASSERT_EQ(maker.Count(), 1u);
  // The squared term is divided by the ratio squared. That equals 4e-8 * 1000^2 = 0.04, the
  // coefficient over the active area's half-diagonal.
  EXPECT_NEAR(maker.Params().fRadParams[0][1], 0.01 / 0.25, 1e-15);
}

namespace {

// Radii over 5000 pixels (a 6000 x 8000 crop) and factors of the curve
// 1 + 0.02 x^2 - 0.01 x^4 + 0.005 x^6.
const dng_int_rect kCanonCrop(0, 0, 6000, 8000);

// Takes radii as fractions of the half-diagonal and stores seven pixel radii, then seven factors
// in 1/8192. For x = 0.6 these are 3000 and 8242 (1.00614 * 8192, rounded). The array reference
// makes the compiler reject any other number of radii.
void SetCanonTable(wz_canon_distortion& table, const real64 (&x)[7]) {
  table.fPresent = true;
  for (uint32 i = 0; i < 7; ++i) {
    const real64 x2 = x[i] * x[i];
    table.fValues[i] = int32(std::lround(x[i] * 5000.0));
    table.fValues[7 + i] = int32(std::lround(8192.0 * (1.0 + 0.02 * x2 - 0.01 * x2 * x2 + 0.005 * x2 * x2 * x2)));
  }
}

// EvaluateRatio takes the squared radius and gives the factor itself, which compares directly with
// a table value over 8192.
real64 CanonCurve(const dng_warp_params_rectilinear& p, real64 x) { return p.EvaluateRatio(0, x * x); }

}  // namespace

TEST(CanonDistortion, FactorsOf8192GiveTheIdentity) {
  Maker maker(kCanonCrop);
  maker.shared.fCanonDistortion.fPresent = true;
  for (uint32 i = 0; i < 7; ++i) {
    // Radii from 0 to 4800 pixels, so the last stands at 0.96 of the half-diagonal.
    maker.shared.fCanonDistortion.fValues[i] = int32(800 * i);
    maker.shared.fCanonDistortion.fValues[7 + i] = 8192;
  }
  wz_canon_distortion_opcode(maker.shared, kCanonCrop, *maker.negative);
  ASSERT_EQ(maker.Count(), 1u);
  const dng_warp_params_rectilinear& p = maker.Params();
  EXPECT_EQ(p.fPlanes, 1u);
  EXPECT_TRUE(p.IsRadNOPForPlane(0));
  EXPECT_TRUE(p.IsTanNOP());
  EXPECT_EQ(p.fCenter, dng_point_real64(0.5, 0.5));
}

TEST(CanonDistortion, TheFitMeetsTheTableAndEndsAtTheLastFactor) {
  // Last radii at 0.999 of the half-diagonal (no point added) and short of
  // it (the last factor added at 1): either way the curve ends there.
  const real64 ends[] = {0.999, 0.95};
  for (const real64 end : ends) {
    SCOPED_TRACE(end);
    const real64 x[7] = {0.0, 0.2, 0.4, 0.6, 0.75, 0.9, end};
    Maker maker(kCanonCrop);
    SetCanonTable(maker.shared.fCanonDistortion, x);
    wz_canon_distortion_opcode(maker.shared, kCanonCrop, *maker.negative);
    ASSERT_EQ(maker.Count(), 1u);
    const dng_warp_params_rectilinear& p = maker.Params();
    const int32* f = maker.shared.fCanonDistortion.fValues + 7;
    EXPECT_DOUBLE_EQ(CanonCurve(p, 0.0), f[0] / 8192.0);
    // The end is held far more tightly than the points between. For the table ending at 0.95, the
    // curve at 1 must give the factor stored for 0.95, not the value the generating polynomial has
    // at 1.
    EXPECT_NEAR(CanonCurve(p, 1.0), f[6] / 8192.0, 1e-12);
    // The inner points are only approximated by the fit. The first and last entries are left out
    // because the two checks above cover them.
    for (uint32 i = 1; i <= 5; ++i) EXPECT_NEAR(CanonCurve(p, x[i]), f[i] / 8192.0, 1e-3) << i;
  }
}

TEST(CanonDistortion, ASmallerCropScalesTheCoefficients) {
  const real64 x[7] = {0.0, 0.2, 0.4, 0.6, 0.75, 0.9, 1.0};
  Maker full(dng_int_rect(0, 0, 6000, 8000));
  SetCanonTable(full.shared.fCanonDistortion, x);
  wz_canon_distortion_opcode(full.shared, dng_int_rect(0, 0, 6000, 8000), *full.negative);
  // The same crop centred in an active area twice its size: t = 0.5.
  Maker half(dng_int_rect(3000, 4000, 9000, 12000));
  SetCanonTable(half.shared.fCanonDistortion, x);
  dng_point_real64 center;
  EXPECT_DOUBLE_EQ(wz_canon_crop_radius_ratio(*half.negative, dng_int_rect(0, 0, 12000, 16000), center), 0.5);
  EXPECT_EQ(center, dng_point_real64(0.5, 0.5));
  wz_canon_distortion_opcode(half.shared, dng_int_rect(0, 0, 12000, 16000), *half.negative);
  ASSERT_EQ(full.Count(), 1u);
  ASSERT_EQ(half.Count(), 1u);
  const dng_vector& a = full.Params().fRadParams[0];
  const dng_vector& b = half.Params().fRadParams[0];
  EXPECT_DOUBLE_EQ(b[0], a[0]);
  // Each coefficient is divided by t to the power of its radius term: 0.5^2, 0.5^4 and 0.5^6 give
  // 4, 16 and 64. The constant term has no radius and stays as it is.
  EXPECT_DOUBLE_EQ(b[1], a[1] * 4.0);
  EXPECT_DOUBLE_EQ(b[2], a[2] * 16.0);
  EXPECT_DOUBLE_EQ(b[3], a[3] * 64.0);
}

TEST(CanonDistortion, UnusableTablesAddNothing) {
  const real64 x[7] = {0.0, 0.2, 0.4, 0.6, 0.75, 0.9, 1.0};
  {
    // A crop reaching beyond the active area (a stage-3 image that starts
    // above and left of it): the ratio exceeds 1 and is refused.
    Maker maker(dng_int_rect(0, 0, 600, 800));
    maker.negative->SetStage3Image(maker.host.MakeImage(dng_int_rect(-100, -100, 500, 700), 1, ttShort));
    // Confirms that the stage-3 image really moved the crop; without that the ratio below would
    // not be put to the test.
    ASSERT_EQ(maker.negative->CropAreaForLevel(0), dng_int_rect(-100, -100, 500, 700));
    SetCanonTable(maker.shared.fCanonDistortion, x);
    dng_point_real64 center;
    EXPECT_EQ(DngErrorOf([&] { wz_canon_crop_radius_ratio(*maker.negative, dng_int_rect(0, 0, 200, 300), center); }),
              dng_error_program);
    // The ratio function throws, but the opcode function must not let that out: it returns
    // normally and leaves the list empty.
    wz_canon_distortion_opcode(maker.shared, dng_int_rect(0, 0, 200, 300), *maker.negative);
    EXPECT_EQ(maker.Count(), 0u);
  }
  {
    // No diagonal: every normalised radius is infinite.
    Maker maker(dng_int_rect(0, 0, 0, 0));
    SetCanonTable(maker.shared.fCanonDistortion, x);
    wz_canon_distortion_opcode(maker.shared, kCanonCrop, *maker.negative);
    EXPECT_EQ(maker.Count(), 0u);
  }
  {
    // Identical radii: the fit is singular, the coefficients must still be usable or absent.
    Maker maker(kCanonCrop);
    SetCanonTable(maker.shared.fCanonDistortion, x);
    // Every radius becomes 2500 / 5000 = 0.5 while the factors still differ, so one radius has
    // several values.
    for (uint32 i = 0; i < 7; ++i) maker.shared.fCanonDistortion.fValues[i] = 2500;
    wz_canon_distortion_opcode(maker.shared, kCanonCrop, *maker.negative);
    if (maker.Count() == 1) {
      EXPECT_TRUE(maker.Params().IsValid());
    }
  }
  {
    Maker maker(kCanonCrop);
    SetCanonTable(maker.shared.fCanonDistortion, x);
    // Must follow SetCanonTable, which sets the flag. The table itself is usable, so only the flag
    // can keep the opcode out.
    maker.shared.fCanonDistortion.fPresent = false;
    wz_canon_distortion_opcode(maker.shared, kCanonCrop, *maker.negative);
    EXPECT_EQ(maker.Count(), 0u);
  }
}
