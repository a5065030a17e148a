// RAF lens tables as the vignetting opcode of the second list and the
// WarpRectilinear opcode of the third.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "dng/foundation/dng_misc_opcodes.h"
#include "raw/formats/wz_fuji_lens_correction.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"

namespace {

// 600 x 800: D = 1000, so a reference of 500 leaves the radius unit alone.
const dng_int_rect kTrim(0, 0, 600, 800);
constexpr uint32 kReference = 500;

// The host is declared before the negative because Make(host) runs as the negative's initialiser
// and needs a finished host. The tables start empty, so a test fills in just the ones it is about.
struct Lens {
  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  wz_fuji_lens_tables tables;

  // Both calls write to the same negative: vignetting goes to list 2, the warp to list 3. The X100
  // switch reaches the warp alone. Warp() and Vignette() want exactly one entry in their list, so
  // each case runs a new Lens.
  void Run(bool x100 = false, const dng_int_rect& trim = kTrim) {
    wz_add_fuji_vignette_opcode(tables, trim, *negative);
    wz_add_fuji_warp_opcode(tables, x100, trim, *negative);
  }
  // Null stands for a list that does not hold exactly one opcode. An opcode of another type makes
  // the reference cast throw std::bad_cast, which gtest reports as a failure. The pointer refers
  // into the negative, so it is good only while this Lens lives.
  const dng_warp_params_rectilinear* Warp() const {
    if (negative->OpcodeList3().Count() != 1) return nullptr;
    return &dynamic_cast<const wz_opcode_WarpRectilinear&>(negative->OpcodeList3().Entry(0)).Params();
  }
  const dng_vignette_radial_params* Vignette() const {
    if (negative->OpcodeList2().Count() != 1) return nullptr;
    return &dynamic_cast<const dng_opcode_FixVignetteRadial&>(negative->OpcodeList2().Entry(0)).Params();
  }
};

std::vector<real64> Radii() {
  std::vector<real64> x;
  for (int i = 1; i <= 10; ++i) x.push_back(i / 10.0);
  return x;
}

// Ratio tables whose aberration is r (k0 + k1 r^2) exactly.
void SetAberration(wz_fuji_lens_tables& t, real64 red0, real64 red1, real64 blue0, real64 blue1) {
  t.fChromaticAberration.fReference = kReference;
  t.fChromaticAberration.fRadii = Radii();
  for (real64 x : Radii()) {
    // The table holds the ratio less 1, red in fValues and blue in fValues2. With red0 1.001 and
    // red1 0.002, the radius 0.5 gives 1.001 + 0.0005 - 1 = 0.0015. Values are appended, so call
    // this once per table.
    t.fChromaticAberration.fValues.push_back(red0 + red1 * x * x - 1.0);
    t.fChromaticAberration.fValues2.push_back(blue0 + blue1 * x * x - 1.0);
  }
}

// A distortion table whose undistorted radius is u = x / (1 + a x^2).
void SetDistortion(wz_fuji_lens_tables& t, real64 a) {
  t.fDistortion.fReference = kReference;
  t.fDistortion.fRadii = Radii();
  // Distortion is in percent: a = 0.05 gives 1.25 at radius 0.5 and 5 at radius 1.
  for (real64 x : Radii()) t.fDistortion.fValues.push_back(a * x * x * 100.0);
}

void ExpectVector(const dng_vector& v, std::initializer_list<real64> want, real64 tolerance) {
  // A wrong count leaves this helper only; the calling test goes on.
  ASSERT_EQ(v.Count(), 4u);
  uint32 i = 0;
  // The index is advanced inside the check, so the message, built afterwards, has to step back by
  // one.
  for (real64 w : want) EXPECT_NEAR(v[i++], w, tolerance) << "coefficient " << i - 1;
}

}  // namespace

TEST(FujiLensCorrection, AberrationAloneGivesThreePlanesAroundAnIdentityGreen) {
  Lens lens;
  SetAberration(lens.tables, 1.001, 0.002, 0.999, -0.001);
  lens.Run();
  const dng_warp_params_rectilinear* warp = lens.Warp();
  ASSERT_TRUE(warp);
  EXPECT_EQ(warp->fPlanes, 3u);
  ExpectVector(warp->fRadParams[0], {1.001, 0.002, 0, 0}, 1e-9);
  // Tolerance 0: green has to be the exact identity, not a fit that comes close to it.
  ExpectVector(warp->fRadParams[1], {1, 0, 0, 0}, 0);
  ExpectVector(warp->fRadParams[2], {0.999, -0.001, 0, 0}, 1e-9);
  EXPECT_EQ(lens.negative->OpcodeList2().Count(), 0u);

  // The X100's aberration is halved around 1.
  Lens x100;
  SetAberration(x100.tables, 1.002, 0, 1.002, 0);
  x100.Run(true);
  ASSERT_TRUE(x100.Warp());
  EXPECT_NEAR(x100.Warp()->fRadParams[0][0], 1.001, 1e-12);
  EXPECT_NEAR(x100.Warp()->fRadParams[2][0], 1.001, 1e-12);
}

TEST(FujiLensCorrection, DistortionIsRescaledByItsBorderMaximum) {
  // Increasing in the radius, so the corner pixel holds the border maximum 2.
  const real64 cx = 399.5, cy = 299.5, q = 1.0 / 500.0;
  // The corner pixel's centre lies 399.5 and 299.5 from the middle, so r2 is 249300.5 / 250000,
  // about 0.9972 and not quite 1.
  const real64 r2 = (cx * cx + cy * cy) * q * q;
  const real64 k1 = 0.3, k2 = 0.2, k3 = 0.1;
  dng_vector k(4);
  // Chosen so that k0 + k1 r^2 + k2 r^4 + k3 r^6 is 2 at the corner; k0 comes to about 1.403.
  k[0] = 2.0 - r2 * (k1 + r2 * (k2 + r2 * k3));
  k[1] = k1;
  k[2] = k2;
  k[3] = k3;
  const dng_vector before = k;
  ASSERT_TRUE(wz_normalize_fuji_distortion(kTrim, k));
  // Dividing the radius and the result by the maximum M = 2 turns the coefficient of r^2j into k /
  // M^(2j+1), hence the divisors 2, 8, 32 and 128. The call works in place, so the old k0 is taken
  // from the copy.
  ExpectVector(k, {before[0] / 2, k1 / 8, k2 / 32, k3 / 128}, 1e-12);

  // Only the table: one plane, its border maximum 1.
  Lens lens;
  SetDistortion(lens.tables, 0.05);
  lens.Run();
  const dng_warp_params_rectilinear* warp = lens.Warp();
  ASSERT_TRUE(warp);
  EXPECT_EQ(warp->fPlanes, 1u);
  dng_vector fit;
  ASSERT_TRUE(wz_fit_fuji_radial_table(lens.tables.fDistortion, lens.tables.fDistortion.fValues, kTrim,
                                       wz_fuji_table_kind::kDistortion, fit));
  // The undistorted radius is x / (1 + 0.05 x^2): a barrel the fit follows.
  EXPECT_NEAR(fit[0] + 0.25 * (fit[1] + 0.25 * (fit[2] + 0.25 * fit[3])), 1 + 0.05 * 0.25, 2e-3);
  // In place again, so the check of the raw fit has to come before this. That check wants 1.0125
  // at r^2 = 0.25; at an undistorted radius of 0.5 the ratio would be about 1.0128, and its
  // tolerance covers both.
  ASSERT_TRUE(wz_normalize_fuji_distortion(kTrim, fit));
  // Compared exactly: fitting and then normalising the same table over the same trim has to give
  // the very numbers the opcode holds.
  for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(warp->fRadParams[0][i], fit[i]);

  // Both: red and blue ride on the distortion, green is the distortion.
  Lens both;
  SetDistortion(both.tables, 0.05);
  // Ratios of exactly 1 store zeros, so red and blue add nothing of their own and must match
  // green.
  SetAberration(both.tables, 1.0, 0, 1.0, 0);
  both.Run();
  ASSERT_TRUE(both.Warp());
  EXPECT_EQ(both.Warp()->fPlanes, 3u);
  for (uint32 p : {0u, 2u})
    for (uint32 i = 0; i < 4; ++i)
      EXPECT_NEAR(both.Warp()->fRadParams[p][i], both.Warp()->fRadParams[1][i], 1e-6) << p << " " << i;
}

TEST(FujiLensCorrection, VignettingGainsFitOverTheNormalisedRadius) {
  Lens lens;
  lens.tables.fVignetting.fReference = kReference;
  lens.tables.fVignetting.fRadii = Radii();
  // Gain 1 + 0.5 r^2: illumination 100 / (1 + 0.5 r^2) percent.
  for (real64 x : Radii()) lens.tables.fVignetting.fValues.push_back(100.0 / (1.0 + 0.5 * x * x));
  lens.Run();
  ASSERT_TRUE(lens.Vignette());
  EXPECT_NEAR(lens.Vignette()->fParams[0], 0.5, 1e-6);
  // The other four terms, r^4 to r^10, have nothing to fit, as the gain is purely quadratic.
  for (uint32 j = 1; j < 5; ++j) EXPECT_NEAR(lens.Vignette()->fParams[j], 0, 1e-5);
  EXPECT_EQ(lens.Vignette()->fCenter, dng_point_real64(0.5, 0.5));
  EXPECT_EQ(lens.negative->OpcodeList3().Count(), 0u);

  // Twice the reference: the coefficients of r^2j gain 4^j.
  Lens half;
  half.tables.fVignetting = lens.tables.fVignetting;
  // The same radii now count double in the normalised unit, so 0.5 r^2 becomes 0.5 * 4 = 2.0.
  half.tables.fVignetting.fReference = kReference / 2;
  half.Run();
  ASSERT_TRUE(half.Vignette());
  EXPECT_NEAR(half.Vignette()->fParams[0], 2.0, 1e-5);

  // Illumination never below 100 % needs no gain.
  Lens bright;
  bright.tables.fVignetting.fReference = kReference;
  bright.tables.fVignetting.fRadii = Radii();
  bright.tables.fVignetting.fValues.assign(10, 100.0);
  // A plain 100 / 140 would be a gain of 0.71. The expected zeros show that gains below 1 are held
  // at 1, and that the opcode is still written.
  bright.tables.fVignetting.fValues[3] = 140.0;
  bright.Run();
  ASSERT_TRUE(bright.Vignette());
  for (real64 c : bright.Vignette()->fParams) EXPECT_EQ(c, 0.0);
}

TEST(FujiLensCorrection, DegenerateTablesGiveNoOpcode) {
  const struct {
    const char* name;
    void (*set)(wz_fuji_lens_tables&);
    dng_int_rect trim;
  } cases[] = {
      {"no tables", [](wz_fuji_lens_tables&) {}, kTrim},
      {"reference 0",
       [](wz_fuji_lens_tables& t) {
         SetDistortion(t, 0.05);
         SetAberration(t, 1.001, 0, 1.001, 0);
         // The references are cleared after the setters, which would put kReference back. The copy
         // below then gives the vignetting table a zero reference too.
         t.fDistortion.fReference = t.fChromaticAberration.fReference = 0;
         t.fVignetting = t.fDistortion;
       },
       kTrim},
      {"illumination 0 and distortion -100 %",
       [](wz_fuji_lens_tables& t) {
         SetDistortion(t, 0.05);
         // -100 % makes 1 + v / 100 zero, so the undistorted radius would be a division by zero.
         // One such entry among ten is enough to drop the table; the zero illumination below does
         // the same to the gain.
         t.fDistortion.fValues[4] = -100.0;
         t.fVignetting.fReference = kReference;
         t.fVignetting.fRadii = Radii();
         t.fVignetting.fValues.assign(10, 90.0);
         t.fVignetting.fValues[2] = 0.0;
       },
       kTrim},
      {"a distortion nowhere positive on the border",
       [](wz_fuji_lens_tables& t) {
         SetDistortion(t, 0.05);
         // 1 - 200 / 100 = -1 at every radius, so the border has no positive maximum to divide by.
         t.fDistortion.fValues.assign(10, -200.0);
       },
       kTrim},
      {"an empty trim", [](wz_fuji_lens_tables& t) { SetDistortion(t, 0.05); }, dng_int_rect(0, 0, 0, 0)},
      {"an infinite ratio",
       [](wz_fuji_lens_tables& t) {
         SetAberration(t, 1.0, 0, 1.0, 0);
         t.fChromaticAberration.fValues[1] = t.fChromaticAberration.fValues2[1] =
             std::numeric_limits<real64>::infinity();
       },
       kTrim},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Lens lens;
    k.set(lens.tables);
    lens.Run(false, k.trim);
    EXPECT_EQ(lens.negative->OpcodeList2().Count(), 0u);
    EXPECT_EQ(lens.negative->OpcodeList3().Count(), 0u);
  }
}
