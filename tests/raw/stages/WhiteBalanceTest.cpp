/*
 * Checks the white balance conversions against fixed points and by going there and back: names to
 * mode numbers, temperatures to slider positions, incremental values to absolute ones, and
 * settings to chromaticities. The round trips stay inside the ranges, because values outside are
 * pinned to the ends and cannot be recovered. The last tests cover invalid white points and the
 * rounding of whites to slider steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dng/foundation/dng_temperature.h"
#include "raw/stages/wz_white_balance.h"

// A name must match as a whole, but its case does not matter. A misspelling, a trailing space, an
// empty name and a null pointer all give mode 10.
TEST(WhiteBalance, ModeNames) {
  const struct {
    const char* name;
    int32 mode;
  } cases[] = {{"Daylight", 2}, {"daylight", 2},   {"DAYLIGHT", 2}, {"As Shot", 0}, {"custom", 8},
               {"Dayligt", 10}, {"Daylight ", 10}, {"", 10},        {nullptr, 10},  {"Flash", 7}};
  // The message replaces a null name, because a null char pointer must not be written to a stream.
  for (const auto& c : cases) EXPECT_EQ(wz_white_balance_from_name(c.name), c.mode) << (c.name ? c.name : "(none)");
  EXPECT_EQ(wz_white_balance_from_string(dng_utf8_string("shade")), 4);
  EXPECT_EQ(wz_white_balance_from_string(dng_utf8_string()), 10);
}

// The slider's steps, both ways, at the ends of each range.
TEST(WhiteBalance, TemperatureSlider) {
  // The points fit steps of 50 K up to 7900, 100 K up to 10000, 250 K up to 17000 and 1000 K up to
  // 50000. So 12500 is 139 + 2500 / 250 = 149. Temperatures outside 2000 .. 50000 take the end
  // positions.
  const struct {
    real64 temperature, position;
  } cases[] = {{1500, 0},    {2000, 0},    {5000, 60},   {7900, 118},  {7950, 118.5},
               {10000, 139}, {17000, 167}, {50000, 200}, {60000, 200}, {12500, 149}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(wz_temperature_to_slider(c.temperature), c.position) << c.temperature;
  for (const real64 p : {0.0, 60.0, 118.0, 120.0, 139.0, 150.0, 167.0, 180.0, 200.0})
    EXPECT_DOUBLE_EQ(wz_temperature_to_slider(wz_slider_to_temperature(p)), p) << p;
  // The step is the rounded position: 7950 sits at 118.5, goes up to 119 and reads back as 8000.
  EXPECT_EQ(wz_temperature_slider_step(7950), 119);
  EXPECT_DOUBLE_EQ(wz_slider_to_temperature(119), 8000);
  EXPECT_EQ(wz_temperature_slider_step(60000), 200);
  EXPECT_DOUBLE_EQ(wz_slider_to_temperature(200), 50000);
}

// The incremental scales reach their ends and centres, and invert.
TEST(WhiteBalance, IncrementalScales) {
  EXPECT_DOUBLE_EQ(wz_incremental_to_temperature(-100), 2000);
  EXPECT_DOUBLE_EQ(wz_incremental_to_temperature(0), 5000);
  EXPECT_DOUBLE_EQ(wz_incremental_to_temperature(100), 50000);
  EXPECT_DOUBLE_EQ(wz_incremental_to_temperature(150), 50000);
  EXPECT_DOUBLE_EQ(wz_incremental_to_tint(-100), -150);
  // Zero is not the middle of the tint range, so the two halves have different slopes: about 159.6
  // units below it and 140.4 above.
  EXPECT_DOUBLE_EQ(wz_incremental_to_tint(0), 9.562965);
  EXPECT_DOUBLE_EQ(wz_incremental_to_tint(100), 150);
  // 12.5 is exact in binary, so the loop hits -100, 0 and 100 precisely, including the joint
  // between the halves.
  for (real64 x = -100; x <= 100; x += 12.5) {
    EXPECT_NEAR(wz_temperature_to_incremental(wz_incremental_to_temperature(x)), x, 1e-9) << x;
    EXPECT_NEAR(wz_tint_to_incremental(wz_incremental_to_tint(x)), x, 1e-9) << x;
  }
}

// Absolute settings survive the trip through a chromaticity within a kelvin
// over the whole range; incremental (0, 0) is exactly D50 and out-of-range
// incremental values are clamped.
TEST(WhiteBalance, SettingsRoundTrip) {
  for (int32 t = 2000; t <= 50000; t += t < 10000 ? 50 : 500)
    for (const int32 tint : {-150, -20, 0, 37, 150}) {
      int32 a = 0, b = 0;
      // The incremental flag must be the same in both calls, or the numbers would be read on the
      // wrong scale.
      wz_white_xy_to_settings(wz_settings_to_white_xy(t, tint, false), false, a, b);
      EXPECT_LE(std::abs(a - t), 1) << t << " " << tint;
      EXPECT_LE(std::abs(b - tint), 1) << t << " " << tint;
    }
  EXPECT_EQ(wz_settings_to_white_xy(0, 0, true), dng_xy_coordinate_D50());
  // A single tint step must already leave D50, so the equality above cannot come from ignoring
  // small values.
  EXPECT_NE(wz_settings_to_white_xy(0, 1, true), dng_xy_coordinate_D50());
  EXPECT_EQ(wz_settings_to_white_xy(150, -150, true), wz_settings_to_white_xy(100, -100, true));
  int32 a = 0, b = 0;
  wz_white_xy_to_settings(wz_settings_to_white_xy(-40, 25, true), true, a, b);
  EXPECT_EQ(a, -40);
  EXPECT_EQ(b, 25);
}

// A white point that is no chromaticity reads as D50 instead of turning a
// NaN into an integer.
TEST(WhiteBalance, WhitePointsThatAreNoChromaticity) {
  // The expected settings come from the same conversion, so no D50 figures are written into the
  // test.
  int32 d50t = 0, d50u = 0;
  wz_white_xy_to_settings(dng_xy_coordinate_D50(), false, d50t, d50u);
  const real64 nan = std::numeric_limits<real64>::quiet_NaN(), inf = std::numeric_limits<real64>::infinity();
  for (const dng_xy_coordinate& white :
       {dng_xy_coordinate(nan, 0.33), dng_xy_coordinate(0.33, nan), dng_xy_coordinate(inf, 0.3),
        dng_xy_coordinate(0.0, 0.0), dng_xy_coordinate(-0.2, 0.3)}) {
    // Starting at 1 shows that the outputs are really written. The incremental call then has to
    // replace the absolute D50 values with 0, which is D50 on that scale.
    int32 t = 1, u = 1;
    wz_white_xy_to_settings(white, false, t, u);
    EXPECT_EQ(t, d50t);
    EXPECT_EQ(u, d50u);
    wz_white_xy_to_settings(white, true, t, u);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(u, 0);
    EXPECT_TRUE(std::isfinite(wz_quantize_white_xy(white, false).x));
  }
}

// Quantised whites land on slider steps; the presets are quantised too.
TEST(WhiteBalance, QuantisedWhites) {
  // 7950 lies halfway between two steps and becomes 8000; the tint of 10 is kept. Below, 60000 is
  // pinned to the top of the range, 50000.
  const dng_temperature_tint q(wz_temperature_tint_to_xy(7950, 10));
  EXPECT_NEAR(q.Temperature(), 8000, 1);
  EXPECT_NEAR(q.Tint(), 10, 0.5);
  const dng_temperature_tint big(wz_temperature_tint_to_xy(60000, 0));
  EXPECT_NEAR(big.Temperature(), 50000, 50);
  const dng_temperature_tint day(wz_d55_white_xy());
  const dng_temperature_tint preset(wz_preset_white_xy(2));
  // Mode 2 is the daylight preset, whose temperature the quantised white must match once rounded
  // to the 50 K step in use below 7900.
  EXPECT_NEAR(day.Temperature(), std::round(preset.Temperature() / 50) * 50, 1);
  // A mode with no preset white gives a default-constructed coordinate.
  EXPECT_EQ(wz_preset_white_xy(9), dng_xy_coordinate());
}
