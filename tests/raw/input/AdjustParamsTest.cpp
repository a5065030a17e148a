/*
 * Checks the adjustment settings record and the types around it: the value table, normalizing,
 * digests, white balance, process versions, tone curves, local corrections and the conversions for
 * hue curves, gray mixing and resolution. Many of the tests start from a record of defaults,
 * change one thing and compare the result through SameAs, FingerprintOf or FingerprintOfAll.
 * Digests are turned to text and gathered in a set, which shows that they differ from one another
 * and not just from the starting one. Expected names, versions and digests are literals, so a
 * change in the engine shows as a failure. The tests pass no state to one another and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_params.h"
#include "tests/raw/input/SettingsXmpSupport.h"

namespace {

// Sixteen bytes make 32 hex digits, and the 33rd char holds the terminator that the conversion to
// std::string needs. As text, a digest can be printed by a failing EXPECT_EQ and ordered by
// std::set.
std::string Hex(const dng_digest16& d) {
  char text[33];
  d.ToHexText(text);
  return text;
}

// Written out here rather than taken from the code, so that a moved or
// renamed value shows.
const char* const kOrder[kWZAdjustParamCount] = {"Exposure",
                                                 "Shadows",
                                                 "Brightness",
                                                 "Contrast",
                                                 "Saturation",
                                                 "Sharpness",
                                                 "LuminanceSmoothing",
                                                 "ColorNoiseReduction",
                                                 "ChromaticAberrationR",
                                                 "ChromaticAberrationB",
                                                 "VignetteAmount",
                                                 "VignetteMidpoint",
                                                 "ShadowTint",
                                                 "RedHue",
                                                 "RedSaturation",
                                                 "GreenHue",
                                                 "GreenSaturation",
                                                 "BlueHue",
                                                 "BlueSaturation",
                                                 "FillLight",
                                                 "Vibrance",
                                                 "HighlightRecovery",
                                                 "Clarity",
                                                 "Defringe",
                                                 "GrayMixerRed",
                                                 "GrayMixerOrange",
                                                 "GrayMixerYellow",
                                                 "GrayMixerGreen",
                                                 "GrayMixerAqua",
                                                 "GrayMixerBlue",
                                                 "GrayMixerPurple",
                                                 "GrayMixerMagenta",
                                                 "HueAdjustmentRed",
                                                 "HueAdjustmentOrange",
                                                 "HueAdjustmentYellow",
                                                 "HueAdjustmentGreen",
                                                 "HueAdjustmentAqua",
                                                 "HueAdjustmentBlue",
                                                 "HueAdjustmentPurple",
                                                 "HueAdjustmentMagenta",
                                                 "SaturationAdjustmentRed",
                                                 "SaturationAdjustmentOrange",
                                                 "SaturationAdjustmentYellow",
                                                 "SaturationAdjustmentGreen",
                                                 "SaturationAdjustmentAqua",
                                                 "SaturationAdjustmentBlue",
                                                 "SaturationAdjustmentPurple",
                                                 "SaturationAdjustmentMagenta",
                                                 "LuminanceAdjustmentRed",
                                                 "LuminanceAdjustmentOrange",
                                                 "LuminanceAdjustmentYellow",
                                                 "LuminanceAdjustmentGreen",
                                                 "LuminanceAdjustmentAqua",
                                                 "LuminanceAdjustmentBlue",
                                                 "LuminanceAdjustmentPurple",
                                                 "LuminanceAdjustmentMagenta",
                                                 "SplitToningShadowHue",
                                                 "SplitToningShadowSaturation",
                                                 "SplitToningHighlightHue",
                                                 "SplitToningHighlightSaturation",
                                                 "SplitToningBalance",
                                                 "ParametricShadows",
                                                 "ParametricDarks",
                                                 "ParametricLights",
                                                 "ParametricHighlights",
                                                 "ParametricShadowSplit",
                                                 "ParametricMidtoneSplit",
                                                 "ParametricHighlightSplit",
                                                 "SharpenRadius",
                                                 "SharpenDetail",
                                                 "SharpenEdgeMasking",
                                                 "PostCropVignetteAmount",
                                                 "PostCropVignetteMidpoint",
                                                 "PostCropVignetteFeather",
                                                 "PostCropVignetteRoundness",
                                                 "PostCropVignetteStyle",
                                                 "PostCropVignetteHighlightContrast",
                                                 "GrainAmount",
                                                 "GrainSize",
                                                 "GrainFrequency",
                                                 "LuminanceNoiseReductionDetail",
                                                 "ColorNoiseReductionDetail",
                                                 "LuminanceNoiseReductionContrast",
                                                 "DiduRavaverEnable",
                                                 "LensManualDistortionAmount",
                                                 "PerspectiveVertical",
                                                 "PerspectiveHorizontal",
                                                 "PerspectiveRotate",
                                                 "PerspectiveScale",
                                                 "AutoLateralCA",
                                                 "Exposure2012",
                                                 "Contrast2012",
                                                 "Highlights2012",
                                                 "Shadows2012",
                                                 "Whites2012",
                                                 "Blacks2012",
                                                 "Clarity2012",
                                                 "DefringePurpleAmount",
                                                 "DefringePurpleHueLo",
                                                 "DefringePurpleHueHi",
                                                 "DefringeGreenAmount",
                                                 "DefringeGreenHueLo",
                                                 "DefringeGreenHueHi"};

TEST(AdjustParams, TableNamesEveryValueInOrderWithSoundRangesAndDefaults) {
  // If the count grows without a name being added to kOrder, the tail of that array is null and
  // EXPECT_STREQ fails there. A value put in the middle shifts all that follow, so the first index
  // reported is the place to look.
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    const wz_adjust_param_info& info = wz_adjust_param(i);
    EXPECT_STREQ(info.name, kOrder[i]) << i;
    EXPECT_EQ(wz_adjust_param_index_of(kOrder[i]), i);
    // Strictly less: a value whose range is a single number would fail.
    EXPECT_LT(info.minimum, info.maximum) << info.name;
    // Both sets of defaults share one range per value, and a default may sit on either end of it.
    for (int32_t kind : {wz_defaults_raw, wz_defaults_rendered}) {
      const int32_t d = wz_adjust_param_default(i, kind);
      EXPECT_GE(d, info.minimum) << info.name;
      EXPECT_LE(d, info.maximum) << info.name;
    }
  }
  // The ranges other parts of the engine rely on.
  struct Range {
    int32_t index, minimum, maximum;
  } ranges[] = {{wz_LuminanceSmoothing, 0, 100}, {wz_Exposure2012, -1000, 1000}, {wz_DiduRavaverEnable, 0, 1}};
  // Goes through the min and max accessors, where the loop above reads the info record, so both
  // ways to a limit are covered.
  for (const Range& r : ranges) {
    EXPECT_EQ(wz_adjust_param_min(r.index), r.minimum) << r.index;
    EXPECT_EQ(wz_adjust_param_max(r.index), r.maximum) << r.index;
  }
  EXPECT_GT(wz_adjust_param_min(wz_PerspectiveScale), 0);  // a scale of 0 cannot render
  EXPECT_EQ(wz_adjust_param_default(wz_PerspectiveScale, wz_defaults_raw), 100);
  EXPECT_EQ(wz_adjust_param_default(wz_SharpenRadius, wz_defaults_raw), 10);  // 1.0, stored times 10
  // Rendered images start without the raw tone and noise defaults.
  EXPECT_GT(wz_adjust_param_default(wz_Brightness, wz_defaults_raw), 0);
  EXPECT_EQ(wz_adjust_param_default(wz_Brightness, wz_defaults_rendered), 0);
  // An unknown name and a null name are ordinary misses that give -1, while a bad index below
  // throws.
  EXPECT_EQ(wz_adjust_param_index_of("Nope"), -1);
  EXPECT_EQ(wz_adjust_param_index_of(nullptr), -1);
  // The nearest bad index on each side: one before the first value and one past the last.
  // ADD_FAILURE is reached only if the lookup returns instead of throwing.
  for (int32_t bad : {-1, kWZAdjustParamCount}) {
    try {
      wz_adjust_param(bad);
      ADD_FAILURE() << bad;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program);
    }
  }
  EXPECT_STREQ(wz_mode_flag_name(0), "ConvertToGrayscale");
  // The flag name lookup answers null one past its end, unlike wz_adjust_param, which throws.
  EXPECT_EQ(wz_mode_flag_name(kWZModeFlagCount), nullptr);
  EXPECT_STREQ(wz_auto_flag_name(3), "AutoContrast");
  EXPECT_STREQ(wz_local_correction_kind_name(17), "LocalTint");
}

TEST(AdjustParams, NormalizeBringsAnythingIntoRangeAndIsIdempotent) {
  // The fixed seed repeats the same rounds on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int round = 0; round < 50; ++round) {
    wz_adjust_params p;
    // About one value in eight becomes unset, as the low three bits are zero that often. The rest
    // are drawn from the whole int32_t range, so many lie far outside their limits.
    for (int32_t& v : p.fValue) v = (any(rng) & 7) == 0 ? kWZUnsetValue : any(rng);
    // The cast keeps the low byte, so the flags also take values other than 0 and 1.
    for (uint8_t& a : p.fAuto) a = static_cast<uint8_t>(any(rng));
    // The remainder keeps the sign of the draw, so modes run from -3 to 3; a draw of -7 gives -3.
    // Normalize must therefore deal with negatives as well as with 3.
    for (int32_t& m : p.fMode) m = any(rng) % 4;
    p.fWhiteBalance = {any(rng), any(rng), any(rng)};
    // The tone curve test has a count of 17 refused already, so 40 forces Normalize to repair this
    // channel before IsValid can hold.
    p.fToneCurve.fChannel[2].fCount = 40;
    p.Normalize();
    for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
      // The unset marker may survive Normalize and need not lie within the limits, so it is left
      // out of the range check.
      if (p.fValue[i] == kWZUnsetValue) continue;
      EXPECT_GE(p.fValue[i], wz_adjust_param_min(i));
      EXPECT_LE(p.fValue[i], wz_adjust_param_max(i));
    }
    for (int32_t m : p.fMode) EXPECT_TRUE(m == 0 || m == 1 || m == 2);
    EXPECT_TRUE(p.fToneCurve.IsValid());
    // A mode has a name only if it is a known one, so this shows that the random mode was
    // replaced.
    EXPECT_NE(wz_white_balance_name(p.fWhiteBalance.fMode), nullptr);
    // The second pass runs on a copy, so the first result is still there to compare with.
    // FingerprintOfAll is used because FingerprintOf leaves out parts such as the names.
    wz_adjust_params again = p;
    again.Normalize();
    EXPECT_TRUE(again.SameAs(p));
    EXPECT_EQ(Hex(again.FingerprintOfAll()), Hex(p.FingerprintOfAll()));
  }
}

TEST(AdjustParams, FingerprintsAreStableAndFollowEveryValue) {
  const wz_adjust_params base(wz_defaults_raw);
  // A changed digest layout would make every stored digest stale.
  EXPECT_EQ(Hex(base.FingerprintOf()), Hex(wz_adjust_params(wz_defaults_raw).FingerprintOf()));
  // The literal depends on the raw defaults too, so changing one of those moves it just as a new
  // layout does.
  EXPECT_EQ(Hex(base.FingerprintOf()), "F85360599915534D77A553BC0C9E8794");
  // With the base digest already in the set, a successful insert means that a digest differs from
  // the base and from each one tried before it.
  std::set<std::string> seen{Hex(base.FingerprintOf())};
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    wz_adjust_params p = base;
    // Set has to keep the stepped value: if it were pulled back to the default, SameAs would hold
    // and the next check would fail.
    p.Set(i, p.Get(i) + 1);
    EXPECT_FALSE(p.SameAs(base)) << i;
    EXPECT_TRUE(seen.insert(Hex(p.FingerprintOf())).second) << kOrder[i];
  }
  // Eight copies of the base, each given one change outside the numeric values. They go into the
  // same set, so they must also differ from the one-step variants above.
  std::vector<wz_adjust_params> others(8, base);
  others[0].fAuto[2] = 1;
  others[1].fMode[7] = 2;
  // The change must fall on a point within the curve's count, since points beyond it are ignored
  // in comparisons.
  others[2].fToneCurve2012.fChannel[0].fPoint[1].y = 200;
  others[3].fWhiteBalance.fMode = wz_wb_custom;
  others[4].fRetouch.fSpots.push_back("spot");
  others[5].fCameraProfile.fName = "Neutral";
  others[6].fLensProfile.fResolved.fAmount[0] = 60;
  others[7].fLensProfile.fResolved.fId.fName.Set("Bench profile");
  for (const wz_adjust_params& p : others) EXPECT_TRUE(seen.insert(Hex(p.FingerprintOf())).second);

  // Versions that render alike digest alike; the names change only the whole record's digest.
  wz_adjust_params later = base;
  // The process version test brings both 0x06070000 and 0x06080000 to 0x06070000, so this code
  // between them falls to the same version.
  later.fProcessVersion = wz_process_version(0x06070005u);
  EXPECT_EQ(Hex(later.FingerprintOf()), Hex(base.FingerprintOf()));
  wz_adjust_params named = base;
  named.fNames[2] = "Mine";
  EXPECT_EQ(Hex(named.FingerprintOf()), Hex(base.FingerprintOf()));
  EXPECT_NE(Hex(named.FingerprintOfAll()), Hex(base.FingerprintOfAll()));
}

TEST(AdjustParams, WhiteBalanceComparesCustomValuesOnlyForCustom) {
  // The members are mode, temperature and tint. Both numbers differ here, yet the two are equal as
  // long as the mode is a named one.
  wz_white_balance a{wz_wb_daylight, 5000, 10}, b{wz_wb_daylight, 6500, -3};
  EXPECT_EQ(a, b);
  // Only the modes change, so the numbers left over from before now decide the comparison.
  a.fMode = b.fMode = wz_wb_custom;
  EXPECT_NE(a, b);
  b.fTemperature = 5000;
  b.fTint = 10;
  EXPECT_EQ(a, b);
  EXPECT_EQ(wz_white_balance_mode_of("As Shot"), wz_wb_as_shot);
  EXPECT_EQ(wz_white_balance_mode_of("Custom"), wz_wb_custom);
  // The lookup minds upper and lower case, and a miss gives -1.
  EXPECT_EQ(wz_white_balance_mode_of("custom"), -1);
}

// The rows sit around the point where the three questions part. 0x05070000 passes only
// IsAtLeast_5_7_0, while 0x05070001 passes all three. 0xFFFFFFFF separates the other two:
// IsAtLeast_5_7 says no and IsLaterThan_5_7 says yes, so one can't be swapped for the other.
TEST(ProcessVersion, ThreeWordingsDifferOnlyWhereTheyShould) {
  struct Case {
    uint32_t code;
    bool atLeast, laterThan, atLeastZero;
    // Normalizing goes down to a listed version, so 0x05070001 becomes 0x05070000 and 0x06080000
    // becomes 0x06070000. A code below the oldest is raised instead: 0x04000000 becomes
    // 0x05000000.
    uint32_t normalized;
  } cases[] = {
      {0xFFFFFFFFu, false, true, true, 0x06070000u},   {0x05070000u, false, false, true, 0x05070000u},
      {0x05070001u, true, true, true, 0x05070000u},    {0x05000000u, false, false, false, 0x05000000u},
      {0x04000000u, false, false, false, 0x05000000u}, {0x06070000u, true, true, true, 0x06070000u},
      {0x06080000u, true, true, true, 0x06070000u},
  };
  for (const Case& c : cases) {
    const wz_process_version v(c.code);
    EXPECT_EQ(v.IsAtLeast_5_7(), c.atLeast) << std::hex << c.code;
    EXPECT_EQ(v.IsLaterThan_5_7(), c.laterThan) << std::hex << c.code;
    EXPECT_EQ(v.IsAtLeast_5_7_0(), c.atLeastZero) << std::hex << c.code;
    EXPECT_EQ(v.Normalized().Code(), c.normalized) << std::hex << c.code;
    // Passing true normalizes during construction and must agree with calling Normalized
    // afterwards.
    EXPECT_EQ(wz_process_version(c.code, true).Code(), c.normalized);
    EXPECT_EQ(v.Normalized().Normalized(), v.Normalized());
  }
  EXPECT_EQ(wz_process_version().Code(), 0x06070000u);
}

TEST(ProcessVersion, TableCheckNamesEachFault) {
  // Null means that no problem was found; otherwise the result is the message.
  EXPECT_EQ(wz_process_version_table_problem(wz_process_version_table()), nullptr);
  // Without an argument the check must pass quietly, as an exception leaving the test body fails
  // the test.
  wz_process_version_table_check();
  // Each table breaks one rule and keeps the others, so that the message tells which rule was hit.
  // This one starts at 0x05070000 instead of 0x05000000.
  const uint32_t notOldest[] = {0x05070000u, 0x06070000u};
  const uint32_t notNewest[] = {0x05000000u, 0x06060000u};
  // Both ends are right here and in the next table, so the checks on the ends pass and the order
  // is what gets reported.
  const uint32_t unordered[] = {0x05000000u, 0x06060000u, 0x05070000u, 0x06070000u};
  // Increasing is meant strictly: 0x05070000 twice in a row is refused.
  const uint32_t repeated[] = {0x05000000u, 0x05070000u, 0x05070000u, 0x06070000u};
  struct Case {
    // The span only points at the arrays above, which therefore have to live as long as the cases
    // do.
    std::span<const uint32_t> table;
    const char* message;
  } cases[] = {
      {notOldest, "First process version in table must be the oldest one."},
      {{}, "First process version in table must be the oldest one."},
      {notNewest, "Last process version in table must be the newest one."},
      {unordered, "Process versions in table must be in increasing order."},
      {repeated, "Process versions in table must be in increasing order."},
  };
  for (const Case& c : cases) {
    // The same fault is seen in two ways: this function returns the message, and the check below
    // throws for it.
    EXPECT_STREQ(wz_process_version_table_problem(c.table), c.message);
    try {
      wz_process_version_table_check(c.table);
      ADD_FAILURE() << c.message;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program);
    }
  }
}

TEST(ToneCurve, ValidityEqualityAndChannels) {
  wz_point_curve c;
  c.SetNull();
  wz_point_curve linear;
  linear.fCount = 2;
  linear.fPoint[0] = {0, 0};
  linear.fPoint[1] = {255, 255};
  linear.fPoint[5] = {77, 12};  // beyond the count: ignored
  // SetNull must give the same curve as the two points (0, 0) and (255, 255), so a straight line
  // drawn by hand also counts as null.
  EXPECT_EQ(c, linear);
  EXPECT_TRUE(linear.IsNull());
  // Points 1 and 2 share 128 as their second number, while the first numbers 0, 140, 200 and 255
  // keep rising. A curve with such a tie is expected to be invalid.
  wz_point_curve repeatedX;
  repeatedX.fCount = 4;
  repeatedX.fPoint[0] = {0, 0};
  repeatedX.fPoint[1] = {140, 128};
  repeatedX.fPoint[2] = {200, 128};
  repeatedX.fPoint[3] = {255, 255};
  EXPECT_FALSE(repeatedX.IsValid());
  wz_point_curve many;
  many.fCount = 17;
  EXPECT_FALSE(many.IsValid());
  wz_tone_curve curve;
  EXPECT_TRUE(curve.IsNull());
  curve.SetInvalid();
  EXPECT_FALSE(curve.IsValid());
  try {
    // Channels run from 0 to 3, so 4 is the first index that must throw.
    curve.ChannelToCurve(4);
    ADD_FAILURE();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  // Comparing addresses shows that the caller gets the channel itself and not a copy.
  EXPECT_EQ(&curve.ChannelToCurve(3), &curve.fChannel[3]);

  wz_tone_curve medium;
  ASSERT_TRUE(wz_named_tone_curve(medium, 1));
  EXPECT_STREQ(wz_named_tone_curve_name(1), "Medium Contrast");
  EXPECT_EQ(medium.fChannel[0].fCount, 6);
  EXPECT_EQ(medium.fChannel[0].fPoint[1].x, 32);
  EXPECT_EQ(medium.fChannel[0].fPoint[1].y, 22);
  // A named curve shapes channel 0, and channel 1 stays a straight line.
  EXPECT_TRUE(medium.fChannel[1].IsNull());
  wz_tone_curve strong;
  ASSERT_TRUE(wz_named_tone_curve(strong, 2));
  EXPECT_EQ(strong.fChannel[0].fPoint[4].y, 202);
  EXPECT_TRUE(strong.IsValid());
  // Loading curve 0 into a record that still holds the strong curve shows that the earlier shape
  // is overwritten.
  ASSERT_TRUE(wz_named_tone_curve(strong, 0));
  EXPECT_TRUE(strong.IsNull());
  // The names end at index 2, and an index past them returns false instead of throwing.
  EXPECT_FALSE(wz_named_tone_curve(strong, 3));
}

TEST(AdjustParams, LocalCorrectionsByListAndKind) {
  wz_adjust_params p;
  EXPECT_FALSE(p.HasLocalCorrectionOf(0));
  // Kinds are stored as bits, so kind 13 is 1u << 13. With one argument the query looks through
  // the lists for a kind; with two, the list comes first and then the kind.
  p.fLocal.fList[1].push_back({1u << 13});
  EXPECT_TRUE(p.HasLocalCorrectionOf(13));
  EXPECT_TRUE(p.HasLocalCorrectionOf(1, 13));
  EXPECT_FALSE(p.HasLocalCorrectionOf(0, 13));
  EXPECT_FALSE(p.HasLocalCorrectionOf(14));
  EXPECT_FALSE(p.HasLocalCorrectionOf(2, 13));
  // Kind 99 has no bit in a 32-bit mask, and shifting by that much would be undefined, so the
  // query has to answer false without it.
  EXPECT_FALSE(p.HasLocalCorrectionOf(99));
}

TEST(AdjustParams, HueCurvesAndGrayMixerWeights) {
  wz_adjust_params p(wz_defaults_raw);
  wz_hue_curve curve;
  // With the hue adjustments at their raw defaults there is no curve to apply, which the function
  // reports as false.
  EXPECT_FALSE(ReadHueCurve(p, wz_HueAdjustmentRed, 100.0, curve));
  // Offset 3 from red is green. Divided by the scale of 100, -50 comes out as -0.5 in the slot
  // whose hue is 95.
  p.Set(wz_HueAdjustmentRed + 3, -50);
  ASSERT_TRUE(ReadHueCurve(p, wz_HueAdjustmentRed, 100.0, curve));
  const double hues[] = {0, 30, 55, 95, 160, 230, 275, 330};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(curve.fHue[i], hues[i]);
  EXPECT_DOUBLE_EQ(curve.fValue[3], -0.5);
  EXPECT_EQ(curve.fValue[2], 0.0);

  wz_gray_mixer_weights w;
  // Six weights spread over eight sliders, in hundredths: 0.4 gives red 40 and 0.2 gives yellow
  // 20. Orange is the mean of those two, 30, and purple is the mean of blue and magenta. 5.0 and
  // -3.0 would be 500 and -300 but stop at 300 and -200. Purple comes from the blue weight before
  // it is limited: (-300 + 10) / 2 is -145, where the limited value would give -95.
  const double six[] = {0.4, 0.2, -0.1, 5.0, -3.0, 0.1};
  w.SetFromHueWeights(six);
  w.WriteTo(p);
  const int32_t expected[] = {40, 30, 20, -10, 300, -200, -145, 10};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.Get(wz_GrayMixerRed + i), expected[i]) << i;
}

TEST(Params, OutputResolutionAndRenderDefaults) {
  wz_params params(wz_defaults_rendered);
  EXPECT_EQ(params.fAdjust.Get(wz_Brightness), 0);
  // A new record holds -1 here, which stays distinct from a count of zero.
  EXPECT_EQ(params.fCorrectionCount, -1);
  params.fOutput.fResolution = 100.0;
  params.fOutput.fResolutionUnit = 2;
  // Unit 2 counts per centimetre, so 100 becomes 100 * 2.54 = 254 per inch; unit 1 is per inch
  // already and passes through unchanged.
  EXPECT_DOUBLE_EQ(params.fOutput.ResolutionPerInch(), 254.0);
  params.fOutput.fResolutionUnit = 1;
  EXPECT_DOUBLE_EQ(params.fOutput.ResolutionPerInch(), 100.0);
}

}  // namespace

TEST(AdjustParams, CorrectionListsCarryTheirMasksAndKeepTheFlatViewInStep) {
  const wz_adjust_params base(wz_defaults_raw);
  wz_adjust_params p = base;
  p.SetLocalCorrectionLists(raw_input_test::BusyLists());
  // The sizes are asserted because the checks below index into these lists.
  ASSERT_EQ(p.fLocal.fList[0].size(), 2u);
  ASSERT_EQ(p.fLocal.fList[1].size(), 1u);
  EXPECT_TRUE(p.HasLocalCorrectionOf(0, 8));
  EXPECT_TRUE(p.HasLocalCorrectionOf(0, 3));
  EXPECT_FALSE(p.HasLocalCorrectionOf(1, 8));
  EXPECT_TRUE(p.HasLocalCorrectionOf(1, 16));
  // The inactive entry takes effect as 0 but keeps its stored amount of 0.75, so switching it off
  // loses nothing.
  EXPECT_EQ(p.fLocal.fList[0][1].EffectiveValue(3), 0.0f);  // inactive
  EXPECT_FLOAT_EQ(p.fLocal.fList[0][1].fValues[kWZLocalAmount], 0.75f);
  EXPECT_NE(Hex(p.FingerprintOf()), Hex(base.FingerprintOf()));

  // Masks made apart but alike compare equal; labels take no part.
  wz_adjust_params same = base;
  wz_local_correction_lists alike = raw_input_test::BusyLists();
  alike.ListByKind(0)[0].SetLabel(dng_utf8_string("a name"));
  same.SetLocalCorrectionLists(alike);
  EXPECT_TRUE(same.SameAs(p));
  EXPECT_EQ(Hex(same.FingerprintOf()), Hex(p.FingerprintOf()));

  // Each change to what a render draws changes both.
  auto changed = [&](const std::function<void(wz_local_correction_lists&)>& change) {
    // Starts from fresh lists on each call, so the changes don't pile up and each variant stands
    // alone against p.
    wz_local_correction_lists lists = raw_input_test::BusyLists();
    change(lists);
    wz_adjust_params q = base;
    q.SetLocalCorrectionLists(lists);
    return q;
  };
  const wz_adjust_params others[] = {
      changed([](auto& l) { l.ListByKind(0)[0].SetAmount(0.5f); }),
      changed([](auto& l) { l.ListByKind(1)[0].SetValue(16, 0.41f); }),
      changed([](auto& l) { l.ListByKind(1)[0].AddMask(raw_local_test::Gradient(0.2, 0.2, 0.3, 0.3)); }),
      changed([](auto& l) {
        // The entry is replaced as a whole, so the fields set here have to repeat those from
        // BusyLists for the mask value to be the only difference. If BusyLists changes, this
        // record must follow, or the case no longer tests the mask value by itself.
        wz_local_correction_record r;
        r.SetValue(3, -0.25f);
        r.SetAmount(0.75f);
        r.SetActive(false);
        r.AddMask(raw_local_test::Paint({{0.7, 0.6, 0.0625f, 1.0f, 1.0f}}, 0.25));  // mask value
        r.AddMask(raw_local_test::Gradient(0.1, 0.1, 0.9, 0.9));
        l.ListByKind(0)[1] = r;
      }),
      changed([](auto& l) { std::swap(l.ListByKind(0)[0], l.ListByKind(0)[1]); }),
      changed([](auto& l) {
        // Selecting a correction counts as a change though no correction value moves. The two
        // selections must also digest differently from each other, which the set below checks.
        l.SetSelection({1, 0, 1});
      }),
      changed([](auto& l) {
        l.SetSelection({1, 1, 0});
      }),
  };
  std::set<std::string> seen{Hex(p.FingerprintOf())};
  for (size_t i = 0; i < std::size(others); ++i) {
    EXPECT_FALSE(others[i].SameAs(p)) << i;
    EXPECT_TRUE(seen.insert(Hex(others[i].FingerprintOf())).second) << i;
  }

  // The display counts while something is selected.
  wz_adjust_params shown = p;
  // With nothing selected the opacity isn't drawn, so the digest stays put although SameAs already
  // sees the difference.
  shown.fRollover.fOpacity = 0.8f;
  EXPECT_FALSE(shown.SameAs(p));
  EXPECT_EQ(Hex(shown.FingerprintOf()), Hex(p.FingerprintOf()));
  shown.SetLocalSelection({1, 0, 0});
  // Given the same selection as shown, this copy differs from it only in the opacity, so that
  // alone must separate the digests.
  wz_adjust_params selected = p;
  selected.SetLocalSelection({1, 0, 0});
  EXPECT_TRUE(selected.HasLocalSelection());
  EXPECT_NE(Hex(shown.FingerprintOf()), Hex(selected.FingerprintOf()));

  // Emptied again, the settings digest as those that never had lists.
  wz_adjust_params emptied = p;
  emptied.SetLocalCorrectionLists({});
  // The flat view has to be cleared along with the lists, or HasLocalCorrectionOf would go on
  // reporting corrections that are gone.
  EXPECT_TRUE(emptied.fLocal.fList[0].empty());
  EXPECT_TRUE(emptied.SameAs(base));
  EXPECT_EQ(Hex(emptied.FingerprintOf()), Hex(base.FingerprintOf()));
}
