/*
 * Checks the curve functions and exposure arithmetic of the tone controls against values worked
 * out by hand. Each test builds small curve objects, evaluates them at chosen points and looks at
 * end points, joins between segments, monotonic rise and refused arguments. Errors are caught
 * through DngErrorOf, which gives the code to compare. The last test covers the rule that
 * recognises built-in camera looks from a profile's fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_hue_sat_map.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/pipe/wz_tone_curves.h"
#include "tests/support/ErrorCode.h"

TEST(ToneCurves, BrightnessParts) {
  const wz_curve_brightness_part part(1);
  // Slope times knee is 1.3703 × 0.3649, about 0.5, which agrees with the value expected at the
  // knee.
  EXPECT_NEAR(part.Slope(), 1.3703, 1e-4);
  EXPECT_NEAR(part.Knee(), 0.3649, 1e-4);
  EXPECT_NEAR(part.Evaluate(part.Knee()), 0.5, 1e-12);
  EXPECT_NEAR(part.Evaluate(1.0), 1.0, 1e-12);
  const wz_curve_brightness none(0), up(3), down(-3);
  // An amount of 3 is split into parts of 2 and 1, with nothing left for a third.
  EXPECT_EQ(up.PartAmount(0), 2.0);
  EXPECT_EQ(up.PartAmount(1), 1.0);
  EXPECT_EQ(up.PartAmount(2), 0.0);
  const wz_curve_brightness_part two(2);
  for (real64 x : {0.0, 0.05, 0.3, 0.6, 0.9, 1.0}) {
    EXPECT_EQ(none.Evaluate(x), x);
    // Order matters: the amount-2 part is applied first and the amount-1 part to its result.
    EXPECT_NEAR(up.Evaluate(x), part.Evaluate(two.Evaluate(x)), 1e-12);
    // Darkening undoes brightening: the amount-1 part's inverse first.
    EXPECT_NEAR(down.Evaluate(up.Evaluate(x)), x, 1e-6) << x;
    EXPECT_LE(down.Evaluate(x), x + 1e-12);
  }
  // A NaN amount yields the identity, not an error.
  EXPECT_EQ(MakeBrightnessCurve(std::nan(""))->Evaluate(0.3), 0.3);
}

TEST(ToneCurves, WhiteCurves) {
  const wz_white_expand_curve expand(2);
  EXPECT_DOUBLE_EQ(expand.Evaluate(2), 1.0);
  EXPECT_EQ(expand.Evaluate(0), 0.0);
  const wz_white_expand_pinned_curve pinned(0.5);
  // Steps of 0.125 are exact in binary, so the loop does reach 1.0, well past the white of 0.5,
  // where the pinned curve must still not exceed 1.
  for (real64 x = 0; x <= 1.0; x += 0.125) EXPECT_LE(pinned.Evaluate(x), 1.0);
  EXPECT_EQ(pinned.Evaluate(1.0), 1.0);
  for (real64 w : {0.0, -1.0, std::nan("")})
    EXPECT_EQ(DngErrorOf([w] { wz_white_expand_curve c(w); }), dng_error_program) << w;
  const wz_white_reduce_curve reduce(2);
  // 0.5 + 0.5 × (0.25 - 0.5) = 0.375: midtones are lowered while 1 stays at 1.
  EXPECT_DOUBLE_EQ(reduce.Evaluate(0.5), 0.5 + 0.5 * (0.25 - 0.5));
  EXPECT_EQ(reduce.Evaluate(1.0), 1.0);
}

TEST(ToneCurves, BlackLineAndToe) {
  // The line is (x - black) / (1 - black), held to 0..1: with black 0.1, 0.55 gives 0.45 / 0.9 =
  // 0.5. Black 1 would divide by zero, and is expected to give 0.
  const wz_black_line zero(0), tenth(0.1), all(1);
  for (real64 x : {-0.2, 0.0, 0.4, 1.0, 1.3}) EXPECT_DOUBLE_EQ(zero.Evaluate(x), std::clamp(x, 0.0, 1.0));
  EXPECT_EQ(tenth.Evaluate(0.1), 0.0);
  EXPECT_DOUBLE_EQ(tenth.Evaluate(0.55), 0.5);
  EXPECT_EQ(all.Evaluate(0.7), 0.0);
  struct Case {
    real64 black, toe;
  };
  for (const Case& k : {Case{0.1, 0.5}, Case{0.05, 0.0}, Case{0.0, 0.5}}) {
    const wz_black_bezier_curve toe(k.black, k.toe);
    // The toe meets the straight line where the line is at 0.5. For black 0.1 that is x = 0.55,
    // with the toe starting at 0.1 × 0.5 = 0.05.
    const real64 join = (1.0 + k.black) / 2.0;
    EXPECT_EQ(toe.Evaluate(k.black * k.toe), 0.0);
    EXPECT_EQ(toe.Evaluate(k.black * k.toe - 0.01), 0.0);
    EXPECT_DOUBLE_EQ(toe.Evaluate(join), 0.5);
    // Approaches the join from the toe's side, so a jump between the two segments would show.
    EXPECT_NEAR(toe.Evaluate(join - 1e-9), 0.5, 1e-6);
    // Unlike wz_black_line, this curve is not held at 1: black 0.1 gives 1.1 / 0.9, about 1.22.
    EXPECT_DOUBLE_EQ(toe.Evaluate(1.2), (1.2 - k.black) / (1.0 - k.black));
    // Rising through the toe.
    real64 last = 0.0;
    for (real64 x = k.black * k.toe; x < join; x += 0.01) {
      EXPECT_GE(toe.Evaluate(x), last);
      last = toe.Evaluate(x);
    }
  }
  const wz_black_subtract_curve both(0.1, 0.05, 0.5, 7);
  // The line with 0.1 comes first, then the toe: 0.8 becomes 0.7 / 0.9 = 0.778, then (0.778 -
  // 0.05) / 0.95 = 0.766.
  EXPECT_DOUBLE_EQ(both.Evaluate(0.8), wz_black_bezier_curve(0.05, 0.5).Evaluate(wz_black_line(0.1).Evaluate(0.8)));
  EXPECT_EQ(both.Flag(), 7u);
}

TEST(ToneCurves, BlackLift) {
  const auto none = wz_make_black_lift_curve(0);
  const auto full = wz_make_black_lift_curve(1);
  for (real64 x : {0.01, 0.1, 0.5, 1.0}) {
    EXPECT_NEAR(none->Evaluate(x), x, 1e-12);
    EXPECT_GE(full->Evaluate(x), x - 1e-12);
  }
  // Full lift more than doubles a deep shadow value, while fraction 0 is the identity.
  EXPECT_GT(full->Evaluate(0.01), 0.02);
  for (real64 f : {-0.1, 1.1, std::nan("")})
    EXPECT_EQ(DngErrorOf([f] { wz_black_lift_curve c(f); }), dng_error_program) << f;
  // The fraction grows from 0 at the default Shadows to 1 at Shadows 0.
  struct Case {
    real64 defaultShadows, shadows, fraction;
  };
  // Shadows 2.5 is halfway from the default 5 down to 0, hence 0.5. Values above the default stay
  // at 0, and a default of 0 must still give a usable result.
  for (const Case& k : {Case{5, 0, 1}, Case{5, 2.5, 0.5}, Case{5, 5, 0}, Case{5, 9, 0}, Case{0, -3, 1}})
    EXPECT_DOUBLE_EQ(wz_black_lift_fraction(k.defaultShadows, k.shadows), k.fraction) << k.shadows;
  EXPECT_DOUBLE_EQ(wz_normalized_fraction(0, 5, 10, 1e-3), 0.5);
  EXPECT_DOUBLE_EQ(wz_normalized_fraction(0, 50, 10, 1e-3), 1.0);
  // Taken upwards from the default to 0, the ramp never leaves 0.
  EXPECT_EQ(wz_normalized_fraction(5, 2.5, 0, std::ldexp(1.0, -16)), 0.0);
}

TEST(ToneCurves, ExposureSplitAndWhites) {
  struct Case {
    wz_exposure_record in;
    real64 linear, rolloff, whiteCurve;
  };
  auto record = [](real64 e1, real64 e2, real64 headroom, real64 whites, real64 c) {
    wz_exposure_record r;
    r.fLinear = e1;
    r.fRolloff = e2;
    r.fHeadroom = headroom;
    r.fWhites = whites;
    r.fWhiteCurve = c;
    return r;
  };
  for (const Case& k : {
           Case{record(2, 0, 2, 0, 0.3), 1, 1, 0.3},       // headroom only; the white curve keeps its value
           Case{record(-1, 0, 2, 0, 0.3), -1, 0, 0.3},     // no positive exposure: nothing moves
           Case{record(2, 0, 2, -0.5, 0), 0.5, 1.5, 0.5},  // Whites down move linear exposure to the roll-off
           Case{record(2, 0, 2, 0.4, 0), 1.4, 0.6, -0.4},  // Whites up move it back
       }) {
    // The split rewrites the record in place, so it works on a copy. In each row fLinear and
    // fRolloff keep their sum, such as 2 + 0 becoming 0.5 + 1.5, and a nonzero fWhites reaches
    // fWhiteCurve with its sign reversed.
    wz_exposure_record r = k.in;
    wz_exposure_split(r);
    EXPECT_DOUBLE_EQ(r.fLinear, k.linear);
    EXPECT_DOUBLE_EQ(r.fRolloff, k.rolloff);
    EXPECT_DOUBLE_EQ(r.fWhiteCurve, k.whiteCurve);
  }
  wz_exposure_record r = record(0, 0, 2, 0, 0);
  EXPECT_NEAR(wz_exposure_and_rolloff(r, 0.25), 0.25, 1e-12);
  r.fLinear = 1;
  // One stop would take 0.75 to 1.5; the result is held at 1.
  EXPECT_EQ(wz_exposure_and_rolloff(r, 0.75), 1.0);
  EXPECT_EQ(wz_white_expand_clip(r), 1.0);
  EXPECT_EQ(wz_make_white_curve(r), nullptr);
  r.fWhites = 1;
  r.fSceneWhite = 1;
  const real64 clip = wz_white_expand_clip(r);
  EXPECT_GT(clip, 0.0);
  EXPECT_LT(clip, 1.0);
  // The sign of fWhiteCurve picks the curve: negative expands, reaching 1 at the clip point, and
  // positive reduces. At 0, above, there was no curve at all. The record carries its earlier
  // settings along, so the order of these steps matters.
  r.fWhiteCurve = -1;
  EXPECT_NEAR(wz_make_white_curve(r)->Evaluate(clip), 1.0, 1e-12);
  r.fWhiteCurve = 1;
  EXPECT_DOUBLE_EQ(wz_make_white_curve(r)->Evaluate(0.5), wz_white_reduce_curve(std::sqrt(3.0)).Evaluate(0.5));
}

TEST(ToneCurves, Blacks2012AndFlare) {
  wz_adjust_params params;
  EXPECT_EQ(wz_blacks2012_amount(params), 0.0);
  // The amount is the slider divided by -100, so lowering Blacks gives a positive amount.
  for (const auto& [blacks, amount] : {std::pair{-50, 0.5}, std::pair{100, -1.0}, std::pair{0, 0.0}}) {
    params.Set(wz_Blacks2012, blacks);
    EXPECT_DOUBLE_EQ(wz_blacks2012_amount(params), amount);
  }
  // The lines y = 0 (from 0) and y = x - 0.5 (to (1, 0.5)) meet at 0.5.
  const auto flare = wz_flare_bezier(0, 0, 0, 1, 0.5, 1);
  EXPECT_EQ(flare->Evaluate(0), 0.0);
  EXPECT_DOUBLE_EQ(flare->Evaluate(1), 0.5);
  // The control points are (0, 0), (0.5, 0) and (1, 0.5). Here x equals the parameter t and y is
  // 0.5 × t², so 0.5 gives 0.125.
  EXPECT_DOUBLE_EQ(flare->Evaluate(0.5), 0.125);
  // Both ends lie on y = x, so there is no single meeting point to use as a control point; the
  // result must be the straight line. The refused lines below, y = x and y = 2x - 1.5, meet at x =
  // 1.5, beyond the end at 1.
  const auto parallel = wz_flare_bezier(0, 0, 1, 1, 1, 1);
  EXPECT_DOUBLE_EQ(parallel->Evaluate(0.25), 0.25);
  // Lines meeting outside the span give no monotonic Bezier.
  EXPECT_EQ(DngErrorOf([] { wz_flare_bezier(0, 0, 1, 1, 0.5, 2); }), dng_error_program);
}

TEST(ToneCurves, BuiltinCameraLooks) {
  struct Case {
    const char* name;
    const char* rights;
    bool lookTable;
    real64 offset;
    uint32 blackRender;
    bool builtin;
  };
  // Must outlive the loop, since the rows keep only pointers into it.
  const std::string maker = std::string("Copyright ") + kWZCameraLookMaker + " Systems";
  // The name is compared without regard to case and must match from its start. From the fourth row
  // on, each row changes a single field of the accepted first one, so a failure points at one
  // condition.
  for (const Case& k : {
           Case{"Camera Standard", maker.c_str(), false, 0, 0, true},
           Case{"camera standard v2", maker.c_str(), false, 0, 0, true},
           Case{"Camera Vivid", "copyright someone else", false, 0, 0, false},
           Case{"Camera Standard", maker.c_str(), true, 0, 0, false},
           Case{"Camera Standard", maker.c_str(), false, 0.5, 0, false},
           Case{"Camera Standard", maker.c_str(), false, 0, 1, false},
           Case{"Camera Monochrome", maker.c_str(), false, 0, 0, false},
           Case{"My Camera Standard", maker.c_str(), false, 0, 0, false},
       }) {
    dng_camera_profile profile;
    profile.SetName(k.name);
    profile.SetCopyright(k.rights);
    if (k.lookTable) {
      dng_hue_sat_map table;
      table.SetDimensions(2, 2, 1);
      profile.SetLookTable(table);
    }
    profile.SetBaselineExposureOffset(k.offset);
    profile.SetDefaultBlackRender(k.blackRender);
    EXPECT_EQ(wz_is_builtin_camera_look(profile), k.builtin) << k.name << " / " << k.rights;
  }
}
