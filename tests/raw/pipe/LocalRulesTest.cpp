/*
 * Checks the rules by which local corrections take effect, combine, are kept in lists and enter
 * the settings fingerprint, along with helpers for toning, level coordinates and token reading.
 * The tests work directly on small structs and free functions, without a pipe. Parameters are
 * slots of fValues addressed by index; the amount is one of those slots and scales the others, and
 * an unset slot is told apart from one that holds 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "raw/pipe/wz_local_rules.h"
#include "tests/support/ErrorCode.h"

namespace {

// The slots not assigned here keep their defaults; the tests rely on slot 1 being unset.
wz_local_correction Correction(float amount, bool active) {
  wz_local_correction c;
  c.fValues[kWZLocalAmount] = amount;
  c.fActive = active;
  c.fValues[0] = 0.5f;  // exposure
  c.fValues[16] = -20;  // temperature
  c.fValues[3] = 0.0f;  // clarity set to 0
  return c;
}

}  // namespace

// Inactive or zero-amount corrections have no effect whatever they hold; an
// unset parameter is neutral and contributes nothing.
TEST(LocalRules, EffectOfAmountActiveAndUnset) {
  struct Case {
    float amount;
    bool active;
    bool noEffect;
  };
  for (const Case& k : {Case{0.7f, true, false}, Case{0.0f, true, true}, Case{0.7f, false, true}}) {
    const wz_local_correction c = Correction(k.amount, k.active);
    EXPECT_EQ(c.HasNoEffect(), k.noEffect) << k.amount << " " << k.active;
    // An effective value is the stored one times the amount, 0.5 * 0.7 = 0.35, or exactly 0 once
    // the whole correction is without effect.
    const float expected = k.noEffect ? 0.0f : float(0.5f * 0.7f);
    EXPECT_EQ(c.EffectiveValue(0), expected);
    EXPECT_EQ(c.IsNeutral(0), k.noEffect);
    EXPECT_TRUE(c.IsUnset(1));
    EXPECT_TRUE(c.IsNeutral(1));
    EXPECT_EQ(c.EffectiveValue(1), 0.0f);
    EXPECT_TRUE(c.IsNeutral(3));  // set to 0
  }
  // The amount itself is read as stored.
  EXPECT_EQ(Correction(0.7f, true).fValues[kWZLocalAmount], 0.7f);
}

// Settings that differ only in a local amount or in a correction's state
// render differently, so their fingerprints differ.
TEST(LocalRules, ValuesCountInTheSettingsFingerprint) {
  wz_adjust_params base(wz_defaults_raw);
  base.fLocal.fList[0].push_back(Correction(0.7f, true));
  // The copies are taken after the correction was added and own their lists, so changing one
  // leaves base alone. The untouched copy shows that equal contents give equal fingerprints.
  wz_adjust_params amount = base, inactive = base, same = base;
  amount.fLocal.fList[0][0].fValues[kWZLocalAmount] = 0.6f;
  inactive.fLocal.fList[0][0].fActive = false;
  EXPECT_NE(amount.FingerprintOf(), base.FingerprintOf());
  EXPECT_NE(inactive.FingerprintOf(), base.FingerprintOf());
  EXPECT_EQ(same.FingerprintOf(), base.FingerprintOf());
}

TEST(LocalRules, ToningVector) {
  // 3.75390625 is 1.9375 squared, so the length is 1.9375 * s / sqrt(1.9375^2 - s^2), about 0.5175
  // for s = 0.5. Hue 48.75 points along v, and 90 degrees further the vector lies along h.
  const float m = 1.9375f * 0.5f / std::sqrt(3.75390625f - 0.25f);
  dng_point_real64 v = wz_local_toning_vector(48.75f, 0.5f);
  EXPECT_FLOAT_EQ(v.v, m);
  EXPECT_NEAR(v.h, 0.0, 1e-7);
  v = wz_local_toning_vector(138.75f, 0.5f);
  EXPECT_NEAR(v.v, 0.0, 1e-6);
  EXPECT_FLOAT_EQ(v.h, m);
  v = wz_local_toning_vector(48.75f, 2.0f);
  // Under the root the saturation is held at 1, giving 3.75390625 - 1, while the factor in front
  // keeps the full 2.
  EXPECT_FLOAT_EQ(v.v, 2.0f * 1.9375f / std::sqrt(2.75390625f));
  // One unset input is enough to make both components unset.
  for (const auto& [h, s] : {std::pair{kWZLocalUnset, 0.5f}, std::pair{10.0f, kWZLocalUnset}}) {
    v = wz_local_toning_vector(h, s);
    EXPECT_EQ(v.v, kWZLocalUnset);
    EXPECT_EQ(v.h, kWZLocalUnset);
  }
}

TEST(LocalRules, AdditiveParametersAndCombination) {
  for (int32 i = 0; i < 22; ++i) {
    // Of the 22 indices, 6, 7, 13, 20 and 21 do not simply add up.
    const bool additive = i != 6 && i != 7 && i != 13 && i < 20;
    EXPECT_EQ(wz_local_param_is_additive(i), additive) << i;
  }
  EXPECT_FLOAT_EQ(wz_local_combine(0, 0.5f, 0.25f), 0.75f);
  // For a non-additive parameter the first value is scaled down before the second is added: 0.5 *
  // 0.75 - 0.25 = 0.125, where a plain sum would give 0.25.
  EXPECT_FLOAT_EQ(wz_local_combine(13, 0.5f, -0.25f), -0.25f + 0.5f * 0.75f);
}

TEST(LocalRules, ListsByKindAndFlags) {
  wz_local_corrections lists;
  // ListByKind returns a reference to the stored list, so pushing through it changes the object.
  // Kind 2 lives in a member of its own, outside fList.
  lists.ListByKind(2).push_back(wz_local_correction{});
  EXPECT_EQ(lists.fThirdList.size(), 1u);
  EXPECT_EQ(&lists.ListByKind(1), &lists.fList[1]);
  EXPECT_EQ(DngErrorOf([&] { lists.ListByKind(3); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { lists.ListByKind(-1); }), dng_error_program);
  lists.fFlags[0] = 1;
  // One flag alone does not count; both must be set.
  EXPECT_FALSE(lists.PaintedGradientFlagsSet());
  lists.fFlags[1] = 1;
  EXPECT_TRUE(lists.PaintedGradientFlagsSet());
  lists.ClearPaintedGradientFlags();
  EXPECT_EQ(lists.fFlags[0] + lists.fFlags[1], 0);
}

TEST(LocalRules, NormalizedPointOnALevel) {
  struct Shift : wz_point_warp {
    dng_point_real64 Map(const dng_point_real64& p) const override { return {p.v * 0.5, p.h * 0.5}; }
  };
  wz_level_transform t{dng_real_rect(10, 20, 110, 420)};
  EXPECT_EQ(wz_map_normalized_point(t, {0, 0}), dng_point_real64(10, 20));
  EXPECT_EQ(wz_map_normalized_point(t, {1, 1}), dng_point_real64(110, 420));
  const Shift warp;
  t.fWarp = &warp;
  // The warp acts on the normalized point before it is scaled to the area: (0.5, 0.5) gives 10 +
  // 50 and 20 + 200. Halving the finished point would give (55, 210).
  EXPECT_EQ(wz_map_normalized_point(t, {1, 1}), dng_point_real64(60, 220));
  // An inverted area has no extent.
  t = {dng_real_rect(10, 20, 5, 0)};
  EXPECT_EQ(wz_map_normalized_point(t, {1, 1}), dng_point_real64(10, 20));
}

TEST(LocalRules, TokenReader) {
  dng_memory_stream stream(gDefaultDNGAllocator);
  const char text[] = "  \tabc\n\r\0 de";
  // The text contains a zero byte, so its length comes from sizeof, less the literal's own
  // terminator; strlen would stop early.
  stream.WriteBytes(text, sizeof(text) - 1);
  stream.SeekForRead(0);
  std::string token;
  EXPECT_TRUE(wz_read_token(stream, token));
  EXPECT_EQ(token, "abc");
  // Three blanks, three letters and the line feed: the separator that ends a token is consumed
  // with it.
  EXPECT_EQ(stream.Position(), 7u);
  // A token running into the end of the stream fails like any read past it.
  EXPECT_EQ(DngErrorOf([&] { wz_read_token(stream, token); }), dng_error_end_of_file);
  // Only blanks: the end of the stream too.
  dng_memory_stream blanks(gDefaultDNGAllocator);
  blanks.WriteBytes("   ", 3);
  blanks.SeekForRead(0);
  EXPECT_EQ(DngErrorOf([&] { wz_read_token(blanks, token); }), dng_error_end_of_file);
}
