/*
 * Checks the table of colour space kinds and the matrices, curves and embedded profiles of the
 * spaces behind it. Lookups by kind are compared with the singletons by address. Matrices are
 * tested by sending white in both directions and by comparing them with the space they derive
 * from. Exact comparison is used where white must land without rounding error, small tolerances
 * elsewhere.
 */
#include <gtest/gtest.h>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/pipe/wz_color_spaces.h"

namespace {

dng_vector Times(const dng_matrix& m, const dng_vector& v) { return dng_matrix_times_vector(m, v); }

}  // namespace

TEST(WorkingSpaces, KindsPlanesAndMonochrome) {
  wz_color_spaces_touch();
  // Kinds outside 1 to 12 have no space, yet the plane count still answers 3 and the monochrome
  // test false.
  for (uint32 kind : {0u, 13u, 100u}) {
    EXPECT_EQ(wz_color_space_by_kind(kind), nullptr) << kind;
    EXPECT_FALSE(wz_color_space_kind_is_monochrome(kind));
    EXPECT_EQ(wz_color_space_kind_planes(kind), 3u);
  }
  // The index is the kind, so the order matters and the null entry fills the unused kind 0.
  // Addresses are compared, which needs Get to return the same object each time.
  const dng_color_space* expected[] = {
      nullptr,
      &dng_space_FlatXYZ::Get(),
      &dng_space_KelboRGB::Get(),
      &dng_space_ColorMatch::Get(),
      &dng_space_ProPhoto::Get(),
      &dng_space_sRGB::Get(),
      &dng_space_KelboRGB_Linear::Get(),
      &dng_space_sRGB_Linear::Get(),
      &dng_space_ProPhoto_Linear::Get(),
      &dng_space_ProPhoto_sRGBGamma::Get(),
      &dng_space_GrayGamma18::Get(),
      &dng_space_GrayGamma22::Get(),
      &dng_space_Gray_Linear::Get(),
  };
  for (uint32 kind = 1; kind <= 12; ++kind) {
    EXPECT_EQ(wz_color_space_by_kind(kind), expected[kind]) << kind;
    EXPECT_EQ(wz_color_space_kind_planes(kind), kind >= 10 ? 1u : 3u) << kind;
  }
}

// Linear spaces: RGB white lands exactly on the D50 white, the primaries
// are the source space's, the curve is the identity.
TEST(WorkingSpaces, LinearSpacesMapWhiteToD50) {
  const dng_vector_3 white = dng_xyz_D50();
  EXPECT_NEAR(white[0], 0.96429568, 5e-9);
  EXPECT_NEAR(white[2], 0.82510460, 5e-9);
  struct Case {
    const dng_color_space& space;
    const dng_color_space& source;
    double r0;  // the normalised first entry
  };
  const Case cases[] = {{dng_space_sRGB_Linear::Get(), dng_space_sRGB::Get(), 0.43609804},
                        {dng_space_KelboRGB_Linear::Get(), dng_space_KelboRGB::Get(), 0.60976050},
                        {dng_space_ProPhoto_Linear::Get(), dng_space_ProPhoto::Get(), 0.79777915},
                        {dng_space_ProPhoto_sRGBGamma::Get(), dng_space_ProPhoto::Get(), 0.79777915}};
  for (const Case& c : cases) {
    const dng_vector w = Times(c.space.MatrixToPCS(), dng_vector_3(1, 1, 1));
    // Equality is exact, so each matrix row has to sum to the white component to the last bit. The
    // comparison with the source matrix below allows 1e-12 for the adjustment this takes.
    for (uint32 i = 0; i < 3; ++i) EXPECT_EQ(w[i], white[i]);
    EXPECT_NEAR(c.space.MatrixToPCS()[0][0], c.r0, 5e-8);
    for (uint32 i = 0; i < 3; ++i)
      for (uint32 j = 0; j < 3; ++j) EXPECT_NEAR(c.space.MatrixToPCS()[i][j], c.source.MatrixToPCS()[i][j], 1e-12);
    const dng_vector back = Times(c.space.MatrixFromPCS(), white);
    for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(back[i], 1.0, 1e-12);
  }
  // The addresses are compared: this space joins the ProPhoto primaries with the very curve object
  // that sRGB uses.
  EXPECT_EQ(&dng_space_ProPhoto_sRGBGamma::Get().GammaFunction(), &dng_space_sRGB::Get().GammaFunction());
  EXPECT_DOUBLE_EQ(dng_space_ProPhoto_Linear::Get().GammaFunction().Evaluate(0.3), 0.3);

  const dng_color_space& gray = dng_space_Gray_Linear::Get();
  EXPECT_TRUE(gray.IsMonochrome());
  // The grey matrix yields a single value, and D50 white must give exactly 1.
  EXPECT_EQ(Times(gray.MatrixFromPCS(), white)[0], 1.0);
}

TEST(WorkingSpaces, FlatXYZEncodesWhiteAtHalfScale) {
  const dng_color_space& flat = dng_space_FlatXYZ::Get();
  const dng_vector_3 white = dng_xyz_D50();
  const dng_vector v = Times(flat.MatrixFromPCS(), white);
  // White encodes to 32768 / 65535, about 0.5000076, in all three components. The diagonal back to
  // XYZ is therefore white times 65535 / 32768; for X, 0.96429568 becomes 1.92856192.
  for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(v[i], 32768.0 / 65535.0, 1e-12);
  EXPECT_NEAR(flat.MatrixToPCS()[0][0], 1.92856192, 5e-8);
  EXPECT_NEAR(flat.MatrixToPCS()[1][1], 1.99996948, 5e-8);
  EXPECT_NEAR(flat.MatrixToPCS()[2][2], 1.65018402, 5e-8);
  EXPECT_EQ(flat.MatrixToPCS()[0][1], 0.0);
}

TEST(WorkingSpaces, OnlyTwoCarryProfiles) {
  struct Case {
    const dng_color_space& space;
    uint32 size;
  };
  const Case cases[] = {{dng_space_ProPhoto_Linear::Get(), 496},  {dng_space_Gray_Linear::Get(), 376},
                        {dng_space_sRGB_Linear::Get(), 0},        {dng_space_KelboRGB_Linear::Get(), 0},
                        {dng_space_ProPhoto_sRGBGamma::Get(), 0}, {dng_space_FlatXYZ::Get(), 0}};
  for (const Case& c : cases) {
    // Starts at 1 and not 0, so a space without a profile must actually write 0.
    uint32 size = 1;
    const uint8* data = nullptr;
    EXPECT_EQ(c.space.EmbeddedProfileData(size, data), c.size != 0);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(data != nullptr, c.size != 0);
    if (c.size) {
      // An ICC profile opens with its own length as a big-endian 32-bit number; for 496 the four
      // bytes are 00 00 01 F0.
      EXPECT_EQ((uint32(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3], c.size);
    }
  }
}
