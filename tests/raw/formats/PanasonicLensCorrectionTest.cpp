// Panasonic lens data and the DMC-LX3's built-in aberration table as a
// WarpRectilinear opcode in the negative's third list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "raw/formats/wz_panasonic_lens_correction.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "tests/support/ErrorCode.h"

namespace panasonic_lens_correction_test {

namespace {

// Checks how lens data in a wz_shared becomes a warp opcode on a negative. Maker holds both ends:
// a test fills its shared block through Distortion or Aberration, passes it with a kept area to
// wz_add_panasonic_lens_correction, then reads the result back through Count and Params. The
// focal-length test needs no negative and looks only at the aberration data the table leaves in
// wz_shared. The remaining tests cover distortion alone, distortion with aberration, and data that
// must add no opcode.
struct Maker {
  wz_host host;
  // Built from host, so host has to stay declared above it: members are initialised in declaration
  // order and destroyed in reverse.
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  wz_shared shared;

  Maker() {
    negative->SetColorChannels(3);
    shared.fMakerCropRect = dng_int_rect(8, 10, 1008, 1510);
  }
  uint32 Count() const { return negative->OpcodeList3().Count(); }
  const dng_warp_params_rectilinear& Params() const {
    // Entry 0 must exist, so tests assert Count first. The reference cast throws if the opcode is
    // of another type, and the result refers into the negative's list, so it must not outlive the
    // Maker.
    return dynamic_cast<const wz_opcode_WarpRectilinear&>(negative->OpcodeList3().Entry(0)).Params();
  }
  void Distortion(uint16 radius, int16 a, int16 b, int16 c, int16 d) {
    shared.fPanasonicDistortion = {true, radius, {a, b, c, d}};
  }
  void Aberration() {
    wz_panasonic_chromatic_aberration& ca = shared.fPanasonicChromaticAberration;
    ca = {true, true, {200, 400, 600, 800}, {100, 200, 300, 400}, {-100, -200, -300, -400}};
  }
};

// The crop (8, 10, 1008, 1510) lies 8 rows and 10 columns inside this on every side, so both share
// the centre (508, 760).
const dng_int_rect kKept(0, 0, 1016, 1520);

}  // namespace

TEST(PanasonicLensCorrection, LX3TableRowByFocalLength) {
  struct Case {
    uint32 focal35;
    // Counts only where focal35 is 0, as in the 51/10 case, which lands on key 24.
    dng_unsigned_rational focal;
    uint32 row;  // its key
  };
  const Case cases[] = {
      {25, {}, 26},  // halfway between 24 and 26: the larger
      {19, {}, 18},       {70, {}, 60}, {5, {}, 18}, {0, {51, 10}, 24}, {0, {8, 1}, 37},  // 8.0 mm is 38
      {0, {10, 1}, 48},                                                                   // 10.0 mm is 47
      {0, {128, 10}, 60},
  };
  for (const Case& c : cases) {
    dng_exif exif;
    exif.fFocalLengthIn35mmFilm = c.focal35;
    exif.fFocalLength = c.focal;
    // Fresh for each case, so no row or flag left by the previous one can affect the lookup.
    wz_shared shared;
    wz_apply_lx3_ca_table(exif, shared);
    const wz_panasonic_chromatic_aberration& ca = shared.fPanasonicChromaticAberration;
    const uint32 row = wz_lx3_ca_row(wz_lx3_focal_length_35mm(exif));
    EXPECT_EQ(kLX3TableFocal[row], c.row) << c.focal35 << " " << c.focal.AsReal64();
    EXPECT_TRUE(ca.fPresent);
    // Table data sets fPresent but not fBlockValid, which stays the mark of a block from the file.
    EXPECT_FALSE(ca.fBlockValid);
    EXPECT_EQ(ca.fRadii[3], 2296);
    if (c.row == 26) {
      EXPECT_EQ(ca.fRed[0], 286);
      EXPECT_EQ(ca.fBlue[3], -44);
    }
  }
  EXPECT_EQ(wz_lx3_focal_length_35mm(dng_exif()), -1);

  // No focal length: nothing. A valid block of the file's own that marks
  // itself not present: neither its data nor the table's.
  dng_exif none;
  wz_shared shared;
  wz_apply_lx3_ca_table(none, shared);
  EXPECT_FALSE(shared.fPanasonicChromaticAberration.fPresent);
  dng_exif known;
  known.fFocalLengthIn35mmFilm = 28;
  // The 28 mm focal length would now select a row, so only this flag can hold the table back;
  // fPresent is still false from the check above.
  shared.fPanasonicChromaticAberration.fBlockValid = true;
  shared.fPanasonicChromaticAberration.fRadii[3] = 900;
  wz_apply_lx3_ca_table(known, shared);
  EXPECT_FALSE(wz_panasonic_has_ca_data(shared));
}

TEST(PanasonicLensCorrection, DistortionAloneIsOnePlaneOnThePolynomial) {
  Maker maker;
  maker.Distortion(1200, 1000, -3000, 800, -100);
  ASSERT_TRUE(wz_panasonic_has_distortion_data(maker.shared));
  wz_add_panasonic_lens_correction(maker.shared, kKept, *maker.negative);
  ASSERT_EQ(maker.Count(), 1u);
  const dng_warp_params_rectilinear& p = maker.Params();
  EXPECT_EQ(p.fPlanes, 1u);
  // The centre of the border in the kept area, relative to its size.
  EXPECT_DOUBLE_EQ(p.fCenter.v, 508.0 / 1016);
  EXPECT_DOUBLE_EQ(p.fCenter.h, 760.0 / 1520);
  // The warp takes the distortion polynomial's radius back to the radius.
  real64 nd = 0;
  // The call fills nd, the radius unit of the polynomial. Only odd powers of q are used below, so
  // k[0] plays no part.
  const dng_vector_nr k = wz_panasonic_distortion_coefficients(maker.shared, nd);
  // Distance from the centre to a corner of the kept area, about 914.2 pixels; t and d are
  // fractions of it.
  const real64 r = std::hypot(508.0, 760.0);
  for (real64 t : {0.2, 0.5, 0.8, 1.0}) {
    const real64 q = t * r / nd, q2 = q * q;
    const real64 d = q * (k[1] + k[2] * q2 + k[3] * q2 * q2 + k[4] * q2 * q2 * q2) * nd / r;
    // The inverse of such a polynomial is in general not a four-term one, hence the tolerance:
    // 2e-3 of r is about 1.8 pixels.
    EXPECT_NEAR(p.Evaluate(0, d), t, 2e-3) << t;
  }
  // The correction is purely radial, so both tangential terms stay zero.
  EXPECT_TRUE(p.fTanParams[0][0] == 0 && p.fTanParams[0][1] == 0);
}

TEST(PanasonicLensCorrection, AberrationGivesThreePlanesGreenByDistortion) {
  Maker maker;
  maker.Distortion(1200, 1000, -3000, 800, -100);
  maker.Aberration();
  wz_add_panasonic_lens_correction(maker.shared, kKept, *maker.negative);
  ASSERT_EQ(maker.Count(), 1u);
  const dng_warp_params_rectilinear& p = maker.Params();
  ASSERT_EQ(p.fPlanes, 3u);

  // Same distortion without aberration: its single plane is the reference that green, plane 1, has
  // to match.
  Maker alone;
  alone.Distortion(1200, 1000, -3000, 800, -100);
  wz_add_panasonic_lens_correction(alone.shared, kKept, *alone.negative);
  for (uint32 i = 0; i < 4; ++i) EXPECT_NEAR(p.fRadParams[1][i], alone.Params().fRadParams[0][i], 1e-9) << i;
  // Red shifts outwards are taken off: its warp lies below green's, blue's
  // (negative shifts) above.
  EXPECT_LT(p.Evaluate(0, 0.8), p.Evaluate(1, 0.8));
  EXPECT_GT(p.Evaluate(2, 0.8), p.Evaluate(1, 0.8));
}

TEST(PanasonicLensCorrection, AbsentOrDegenerateDataAddsNothing) {
  const struct {
    const char* name;
    uint16 nd;
    int16 a;
    dng_int_rect kept;
  } cases[] = {
      {"Nd 0 counts as absent", 0, 1000, kKept},
      {"A of -32768 makes the scale infinite", 1200, -32768, kKept},
      {"an empty kept area", 1200, 1000, dng_int_rect(0, 0, 0, 0)},
      {"a kept area inside out", 1200, 1000, dng_int_rect(50, 50, 10, 10)},
  };
  for (const auto& c : cases) {
    Maker maker;
    maker.Distortion(c.nd, c.a, 0, 0, 0);
    if (!wz_panasonic_has_distortion_data(maker.shared)) {
      // Fails if a case with a non-zero nd is turned away here, since the other three must get as
      // far as the add call.
      EXPECT_EQ(c.nd, 0);
      continue;
    }
    EXPECT_EQ(DngErrorOf([&] { wz_add_panasonic_lens_correction(maker.shared, c.kept, *maker.negative); }), 0)
        << c.name;
    EXPECT_EQ(maker.Count(), 0u) << c.name;
  }
  // Aberration radii that coincide divide by zero in the curves.
  Maker maker;
  maker.Aberration();
  // With the next line the radii become 200, 400, 1, 1, so the difference of the last two is zero.
  maker.shared.fPanasonicChromaticAberration.fRadii[3] = 1;
  maker.shared.fPanasonicChromaticAberration.fRadii[2] = 1;
  EXPECT_EQ(DngErrorOf([&] { wz_add_panasonic_lens_correction(maker.shared, kKept, *maker.negative); }), 0);
}

}  // namespace panasonic_lens_correction_test
