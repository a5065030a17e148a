#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "raw/input/wz_adjust_params.h"
#include "raw/stages/wz_tone_params.h"
#include "tests/support/ErrorCode.h"

namespace tone_params_test {

namespace {

constexpr uint32 k2012 = 0x06070000;
constexpr uint32 kLegacy = 0x05000000;
constexpr int32 kWhites2012 = 94;
constexpr int32 kHighlightRecovery = 21;

}  // namespace

// The settings' exposure range doubles only for float sources; legacy
// processes read their own values.
TEST(ToneParams, InitFromSettings) {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(k2012);
  s.Set(wz_Exposure2012, 1000);
  s.Set(kWhites2012, -50);
  wz_tone_params p;
  p.InitFromSettings(s, false);
  EXPECT_EQ(p.fExposure, 5.0);
  EXPECT_EQ(p.fWhites, -1.0);
  p.InitFromSettings(s, true);
  EXPECT_EQ(p.fExposure, 10.0);
  s.Set(wz_Exposure2012, -1000);
  p.InitFromSettings(s, false);
  EXPECT_EQ(p.fExposure, -5.0);

  s.fProcessVersion = wz_process_version(kLegacy);
  s.Set(wz_Exposure, 150);
  s.Set(wz_Brightness, 50);
  s.Set(kHighlightRecovery, 100);
  p.InitFromSettings(s, false);
  EXPECT_EQ(p.fExposure, 1.5);
  EXPECT_EQ(p.fBrightness, 1.0);
  EXPECT_EQ(p.fHighlightRecovery, 1.0);
  EXPECT_EQ(p.fWhites, 0.0);
  EXPECT_EQ(p.fScale, 1.0);
}

// The 2012 split: positive exposure fills the white headroom (plus the
// offset) linearly and rolls off the rest; positive Whites move roll-off back
// to the gain; one stop of negative exposure goes to the blacks.
TEST(ToneParams, Split2012) {
  struct Case {
    real64 exposure, whites, whiteHeadroom, headroom, offset, pending;
    real64 lin, roll, white, blackShift, net;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         {10, 0, 0, 0, 0, 0, 0, 10, 0, 0, 10},
      {3, 1, 1, 0, 0, 0, 2, 1, -1, 0, 3},        {3, 5, 1, 0, 0, 0, 3, 0, -5, 0, 3},
      {1, -1, 2, 0, 0, 0, 1, 0, 1, 0, 1},        {-2.5, 0, 0, 0, 0, 0, -1.5, 0, 0, -1, -1.5},
      {-0.5, 0, 0, 0, 0, 0, 0, 0, 0, -0.5, 0},   {0, 0, 0, 1, 1, 0.5, 1, 0.5, 0, 0, 0.5},
      {0, 0, 0.5, 1.2, 1.2, 0, 1.2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    wz_tone_params p;
    p.Init(c.exposure, 0.0, k2012);
    p.fWhites = c.whites;
    p.fWhiteHeadroom = c.whiteHeadroom;
    p.fPendingExposure = c.pending;
    p.SplitExposure(c.headroom, c.offset);
    SCOPED_TRACE(testing::Message() << "exposure " << c.exposure << " whites " << c.whites << " offset " << c.offset);
    EXPECT_DOUBLE_EQ(p.fLinearExposure, c.lin);
    EXPECT_DOUBLE_EQ(p.fRolloffExposure, c.roll);
    EXPECT_DOUBLE_EQ(p.fWhiteCurve, c.white);
    EXPECT_DOUBLE_EQ(p.fBlackShift, c.blackShift);
    EXPECT_DOUBLE_EQ(p.fNetExposure, c.net);
    EXPECT_EQ(p.fExposureOffset, c.offset);
    EXPECT_EQ(p.fHeadroomStops, c.headroom);
    EXPECT_EQ(p.fPendingExposure, 0.0);
  }
}

// The legacy split: negative pending exposure lends up to a stop to the
// blacks, recovery takes exposure back, and negative exposure moves into the
// scale of the channel blacks up to the headroom.
TEST(ToneParams, SplitLegacy) {
  struct Case {
    real64 exposure, brightness, recovery, pending, headroom;
    bool force;
    real64 outExposure, blackShift, scale, recoveryExposure, recoveryRest, outBrightness;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1, false, 0, 0, 1, 0, 0, 0},
      {1, 0, 0, -0.5, 1, false, 0.5, 0, 1, 0, 0, 0},
      {0, 0, 0, -2, 1, false, 0, -1, 0.5, 0, 0, 0},
      {-0.5, 0, 0, 0, 1, false, 0, 0, std::exp2(-0.5), 0, 0, 0},
      {0.5, 0, 0, 0, 1, true, 1.5, 0, 0.5, 0, 0, 0},
      // Recovery of 4 stops with 1 stop of exposure over 1 of headroom: 2 taken back.
      {1, 0, 1, 0, 1, false, 0, 0, 0.5, 2, 2, 0},
      // Exposure below the headroom leaves recovery nothing to take back.
      {-1, 0.6, 1, 0, 0, false, -1, 0, 1, 0, 4, 0.6},
  };
  for (const Case& c : cases) {
    wz_tone_params p;
    p.Init(c.exposure, c.brightness, kLegacy);
    p.fHighlightRecovery = c.recovery;
    p.fPendingExposure = c.pending;
    p.fForceHeadroomShift = c.force;
    p.fChannelBlack[1] = 0.25;
    p.SplitExposure(c.headroom, 7.0);  // the offset is not used here
    SCOPED_TRACE(testing::Message() << "exposure " << c.exposure << " pending " << c.pending);
    EXPECT_DOUBLE_EQ(p.fExposure, c.outExposure);
    EXPECT_DOUBLE_EQ(p.fBlackShift, c.blackShift);
    EXPECT_DOUBLE_EQ(p.fScale, c.scale);
    EXPECT_DOUBLE_EQ(p.fChannelBlack[1], 0.25 * c.scale);
    EXPECT_DOUBLE_EQ(p.fRecoveryExposure, c.recoveryExposure);
    EXPECT_DOUBLE_EQ(p.fRecoveryRest, c.recoveryRest);
    EXPECT_DOUBLE_EQ(p.fBrightness, c.outBrightness);
    EXPECT_EQ(p.fExposureOffset, 0.0);
  }
}

// A line up to the middle point, then a Bezier that ends at the last point:
// flat when the second slope is smaller, steeper when it is larger.
TEST(ToneParams, MapParamToFlare) {
  EXPECT_DOUBLE_EQ(MapParamToFlare(0.25, 0, 0.25, 1, 0, 0.005, 0.3), 0.005);
  EXPECT_DOUBLE_EQ(MapParamToFlare(0.1, 0, 0.25, 1, 0, 0.005, 0.3), 0.002);
  EXPECT_DOUBLE_EQ(MapParamToFlare(-1, -0.25, 0, 1, 0, 0.005, 0.3), -0.015);
  EXPECT_NEAR(MapParamToFlare(1, 0, 0.25, 1, 0, 0.005, 0.3), 0.3, 1e-12);
  // Parallel: the straight line continues.
  EXPECT_NEAR(MapParamToFlare(0.6, 0, 0.5, 1, 0, 0.5, 1), 0.6, 1e-12);
  // Slope falling from 2 to 0.5: the curve reaches y2 flat, below the first line.
  // Middle point (1.25, 2.5): x(t) = 1 + t/2 + t^2/2, y(t) = 2 + t - t^2/2.
  const real64 t = (std::sqrt(5.0) - 1.0) / 2.0;
  EXPECT_NEAR(MapParamToFlare(1.5, 0, 1, 2, 0, 2, 2.5), 2.0 + t - t * t / 2.0, 1e-9);
  EXPECT_NEAR(MapParamToFlare(1.999999, 0, 1, 2, 0, 2, 2.5), 2.5, 1e-5);
  // Rising slope: values stay between the ends and increase.
  real64 last = 0.005;
  for (real64 x = 0.3; x <= 1.0; x += 0.1) {
    const real64 y = MapParamToFlare(x, 0, 0.25, 1, 0, 0.005, 0.3);
    EXPECT_GT(y, last) << x;
    EXPECT_LE(y, 0.3) << x;
    last = y;
  }
  for (const auto& bad : {std::array<real64, 3>{0, 0, 1}, {0, 1, 1}, {1, 0.5, 2}})
    EXPECT_EQ(DngErrorOf([&] { MapParamToFlare(0.5, bad[0], bad[1], bad[2], 0, 0.1, 0.2); }), dng_error_program);
}

// Blacks2012 +100 lifts fully, -100 reaches the white anchor, +25 does
// nothing on a raw negative with a standard profile; plain blacks are
// neutral at 0.
TEST(ToneParams, FlareFromBlacks) {
  const real64 floor = 0.005, anchor = 0.3;
  struct Case {
    int32 blacks2012;
    bool plain;
    real64 lift, flare;
  };
  const Case cases[] = {
      {100, false, 1.0, 0.0}, {-100, false, 0.0, anchor}, {25, false, 0.0, 0.0},
      {0, false, 0.0, floor}, {62, false, 0.5, 0.0},      {50, true, 0.5, 0.0},
      {0, true, 0.0, 0.0},    {-25, true, 0.0, floor},    {-100, true, 0.0, anchor},
  };
  for (const Case& c : cases) {
    real64 lift = -1, flare = -1;
    const real64 blacks = std::clamp(-c.blacks2012 * 0.01, -1.0, 1.0);
    ExposureFlareFromBlacks(blacks, c.plain, floor, anchor, lift, flare);
    EXPECT_NEAR(lift, c.lift, 0.01) << c.blacks2012 << (c.plain ? " plain" : "");
    EXPECT_NEAR(flare, c.flare, 1e-12) << c.blacks2012 << (c.plain ? " plain" : "");
  }
}

}  // namespace tone_params_test
