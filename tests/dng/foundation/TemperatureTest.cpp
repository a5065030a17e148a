/*
 * Checks the conversions between xy chromaticity, XYZ and temperature with tint, and the matrix
 * that carries one white to another. Expected values come from formulas, fixed samples or round
 * trips through ToXY and back. Input with no sensible answer must still give a usable value, by
 * falling back to D50 or by stopping at the ends of the temperature table.
 */
#include <gtest/gtest.h>

#include "dng/foundation/dng_temperature.h"

namespace {

TEST(DngTemperature, XYAndXYZ) {
  const dng_vector_3 d50 = dng_xyz_D50();
  // XYZ is scaled so that Y is 1, which makes X = x / y and Z = (1 - x - y) / y.
  EXPECT_DOUBLE_EQ(d50[0], 0.3457 / 0.3585);
  EXPECT_DOUBLE_EQ(d50[1], 1.0);
  EXPECT_DOUBLE_EQ(d50[2], (1 - 0.3457 - 0.3585) / 0.3585);
  const dng_xy_coordinate back = dng_xyz_to_xy(d50);
  EXPECT_NEAR(back.x, 0.3457, 1e-15);
  EXPECT_NEAR(back.y, 0.3585, 1e-15);
  // The components add up to 0 here and to -0.3 in the next line. Neither can be divided by to get
  // a chromaticity, so D50 is returned.
  EXPECT_EQ(dng_xyz_to_xy(dng_vector_3(0, 0, 0)), dng_xy_coordinate_D50());
  EXPECT_EQ(dng_xyz_to_xy(dng_vector_3(-1, 0.5, 0.2)), dng_xy_coordinate_D50());
  // Clamped and scaled: y never reaches 0, x + y stays below 1.
  const dng_vector_3 edge = dng_xy_to_xyz(dng_xy_coordinate(0.8, 0.0));
  // A y of 0 is raised to 0.000001, which keeps the division finite and gives X = 800000.
  EXPECT_DOUBLE_EQ(edge[0], 0.8 / 0.000001);
  const dng_vector_3 sum = dng_xy_to_xyz(dng_xy_coordinate(0.6, 0.6));
  // 0.6 + 0.6 exceeds 1, so both are scaled down by the same factor: their ratio stays 1 and Z
  // stays just above 0.
  EXPECT_NEAR(sum[0], 1.0, 1e-12);
  EXPECT_GT(sum[2], 0.0);
}

TEST(DngTemperature, TemperatureAndTintTable) {
  struct {
    real64 x, y, temperature, tint, tolT, tolTint;
  } cases[] = {{0.3457, 0.3585, 5001, 9.6, 3, 0.2},   // D50
               {0.3127, 0.3290, 6504, 9.8, 3, 0.2}};  // D65
  for (const auto& k : cases) {
    const dng_temperature_tint tt(dng_xy_coordinate(k.x, k.y));
    EXPECT_NEAR(tt.Temperature(), k.temperature, k.tolT) << k.x;
    EXPECT_NEAR(tt.Tint(), k.tint, k.tolTint) << k.x;
  }
  dng_temperature_tint t5000;
  t5000.SetTemperature(5000);
  t5000.SetTint(0);
  const dng_xy_coordinate xy = t5000.ToXY();
  EXPECT_NEAR(xy.x, 0.34510, 1e-4);
  EXPECT_NEAR(xy.y, 0.35162, 1e-4);
  const dng_temperature_tint back(xy);
  EXPECT_NEAR(back.Temperature(), 5000, 0.01);
  EXPECT_NEAR(back.Tint(), 0, 1e-6);
  // A positive tint moves towards larger y.
  dng_temperature_tint green = t5000;
  green.SetTint(20);
  EXPECT_GT(green.ToXY().y, xy.y);
  // Round trips over the table's range, at both ends and beyond.
  for (real64 temperature : {1700.0, 2850.0, 4000.0, 6500.0, 12000.0, 50000.0}) {
    for (real64 tint : {-30.0, 0.0, 25.0}) {
      dng_temperature_tint tt;
      tt.SetTemperature(temperature);
      tt.SetTint(tint);
      const dng_temperature_tint again(tt.ToXY());
      // The error is relative because the range is wide: 0.002 allows 3.4 K at 1700 K and 100 K at
      // 50000 K.
      EXPECT_NEAR(again.Temperature() / temperature, 1.0, 2e-3) << temperature << " " << tint;
      EXPECT_NEAR(again.Tint(), tint, 0.5) << temperature << " " << tint;
    }
  }
  // Beyond 100000 K and below 1667 K the ends of the table are used.
  dng_temperature_tint hot;
  hot.SetTemperature(200000);
  EXPECT_GT(hot.ToXY().x, 0.2);
  dng_temperature_tint cold;
  cold.SetTemperature(1200);
  EXPECT_GT(cold.ToXY().x, 0.5);
  // Whites beyond the last line read as its temperature.
  EXPECT_NEAR(dng_temperature_tint(cold.ToXY()).Temperature(), 1.0e6 / 600.0, 1e-9);
}

TEST(DngTemperature, WhiteAdaptation) {
  const dng_xy_coordinate d65(0.3127, 0.3290);
  const dng_matrix_3by3 m = dng_white_adaptation_matrix(d65, dng_xy_coordinate_D50());
  const dng_vector out = dng_matrix_times_vector(m, dng_xy_to_xyz(d65));
  const dng_vector_3 d50 = dng_xyz_D50();
  // The source white must land on the target white; with equal whites, the matrix below is the
  // identity.
  for (uint32 k = 0; k < 3; ++k) EXPECT_NEAR(out[k], d50[k], 1e-12);
  const dng_matrix_3by3 same = dng_white_adaptation_matrix(d65, d65);
  for (uint32 r = 0; r < 3; ++r) {
    for (uint32 c = 0; c < 3; ++c) EXPECT_NEAR(same[r][c], r == c ? 1.0 : 0.0, 1e-12);
  }
}

}  // namespace
