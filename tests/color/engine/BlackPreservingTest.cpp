// Black-preserving corrections: the ramp match, the pull towards a primary
// and the blend towards black ink.
#include <gtest/gtest.h>

#include <cmath>

#include "color/engine/blackpreserve/ZelvBlackPreserving.h"
#include "tests/color/engine/EngineTestSupport.h"

namespace {

ZelvInk4 Ink(float c, float m, float y, float k) {
  ZelvInk4 p;
  p[0] = c, p[1] = m, p[2] = y, p[3] = k;
  return p;
}

void ExpectInk(const ZelvInk4& got, const ZelvInk4& want) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

}  // namespace

TEST(BlackPreserving, MatchRampFindsPositionsAfterBlackNormalising) {
  // Destination luminance 100 per step; the source's 1700 per step reaches
  // the same white. The same source lifted by a black of 1500 normalises to
  // the same ramp.
  int32_t destination[256];
  for (int j = 0; j < 256; ++j) destination[j] = 100 * j;
  for (int lift : {0, 1500}) {
    int32_t source[16];
    for (int i = 0; i < 16; ++i) source[i] = lift + (lift ? 1600 : 1700) * i;
    int32_t d[256];
    std::copy(destination, destination + 256, d);
    uint16_t positions[16];
    ZelvMatchRamp(source, 16, d, 256, positions);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(positions[i], uint16_t(std::floor(i * 17 * 32768.0 / 255 + 0.5))) << i;
  }
  // Values beyond the destination's ends are held at the ends; a flat
  // destination segment gives its start rather than dividing by zero.
  int32_t source[3] = {0, 5, 99999};
  int32_t flat[4] = {0, 10, 10, 20};
  uint16_t positions[3];
  ZelvMatchRamp(source, 3, flat, 4, positions);
  EXPECT_EQ(positions[0], 0);
  EXPECT_EQ(positions[1], uint16_t(std::floor(0.5 * 32768 / 3 + 0.5)));
  EXPECT_EQ(positions[2], 32768);
}

TEST(BlackPreserving, PullTowardFadesOverAQuarter) {
  const ZelvInk4 reference = Ink(0.5f, 0.1f, 0.1f, 0.0f), target = Ink(0.6f, 0, 0, 0);
  // At the reference the colour becomes the target.
  ExpectInk(ZelvPullToward(reference, reference, target), target);
  // Half-way to 0.25 the correction is halved; at 0.25 nothing moves.
  ExpectInk(ZelvPullToward(Ink(0.5f, 0.1f, 0.225f, 0), reference, target), Ink(0.55f, 0.05f, 0.175f, 0));
  const ZelvInk4 far = Ink(0.5f, 0.1f, 0.35f, 0);
  ExpectInk(ZelvPullToward(far, reference, target), far);
  // The result stays within ink limits.
  ExpectInk(ZelvPullToward(Ink(0.0f, 0.0f, 0.0f, 0), Ink(0.05f, 0.05f, 0, 0), Ink(0, 0, 0, 0)), Ink(0, 0, 0, 0));
}

TEST(BlackPreserving, ToneCorrectKeepsOrReplacesBlack) {
  const ZelvInk4 fourInkBlack = Ink(0.6f, 0.5f, 0.5f, 0.8f), pureK = Ink(0, 0, 0, 0.95f);
  // The pure-black node itself (weight 0) becomes the target.
  ExpectInk(ZelvToneCorrect(fourInkBlack, 0.0f, fourInkBlack, pureK), pureK);
  // A colour whose black already reaches the target passes unchanged.
  const ZelvInk4 dark = Ink(0.3f, 0.2f, 0.1f, 0.97f);
  ExpectInk(ZelvToneCorrect(dark, 0.0f, fourInkBlack, pureK), dark);
  // A target with more cyan than the reference is no black correction.
  const ZelvInk4 p = Ink(0.2f, 0.2f, 0.2f, 0.5f);
  ExpectInk(ZelvToneCorrect(p, 0.0f, fourInkBlack, Ink(0.7f, 0, 0, 0.95f)), p);
  // A colourful node far from the target (weight beyond its distance) keeps
  // its inks.
  const ZelvInk4 red = Ink(0.0f, 0.9f, 0.9f, 0.1f);
  ExpectInk(ZelvToneCorrect(red, 1.0f, fourInkBlack, pureK), red);
  // Near-neutral colours move towards black ink, never past the target.
  const ZelvInk4 near = ZelvToneCorrect(Ink(0.55f, 0.45f, 0.45f, 0.75f), 0.02f, fourInkBlack, pureK);
  EXPECT_LT(near[0], 0.55f);
  EXPECT_GT(near[3], 0.75f);
  EXPECT_LE(near[3], 0.95f + 1e-6f);
}

// Gray to CMYK with 'gr2k': every neutral carries black ink alone, darker
// grays more of it; without the option the same neutrals are printed with
// cyan, magenta and yellow too.
TEST(BlackPreserving, GrayToBlackInkOnly) {
  using zelv_test::F;
  zelv_test::Context context;
  ZelvProfile *gray = nullptr, *cmyk = nullptr;
  ASSERT_EQ(ZelvGetStandardProfile(context, &gray, F("GG18")), 0u);
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &cmyk, ZelvDefaultCMYKProfileData(), ZelvDefaultCMYKProfileSize()), 0u);
  const uint32_t options[] = {1, F("gr2k"), 1};
  for (const int32_t intent : {0, 1}) {
    SCOPED_TRACE(intent);
    ZelvTransform *t = nullptr, *plain = nullptr;
    ASSERT_EQ(ZelvMakeTransform(context, &t, gray, cmyk, intent, options), 0u);
    ASSERT_EQ(ZelvMakeTransform(context, &plain, gray, cmyk, intent, nullptr), 0u);
    EXPECT_NE(t, plain);
    uint8_t in[256], out[256 * 4], plainOut[256 * 4];
    for (int v = 0; v < 256; ++v) in[v] = uint8_t(v);
    ASSERT_EQ(ZelvApplyTransformRun(context, t, in, out, 256, F("g8k0"), F("cmyw"), nullptr), 0u);
    ASSERT_EQ(ZelvApplyTransformRun(context, plain, in, plainOut, 256, F("g8k0"), F("cmyw"), nullptr), 0u);
    int plainCMY = 0;
    for (int v = 0; v < 256; ++v) {
      for (int ink = 0; ink < 3; ++ink) ASSERT_EQ(out[4 * v + ink], 0) << "gray " << v << " ink " << ink;
      if (v > 0) {
        ASSERT_LE(out[4 * v + 3], out[4 * (v - 1) + 3]) << v;
      }
      plainCMY += plainOut[4 * v] > 5;
    }
    EXPECT_GT(out[3], 200);          // black takes nearly full black ink
    EXPECT_LT(out[4 * 255 + 3], 3);  // white takes none
    EXPECT_GT(plainCMY, 100);
    ZelvRelease(context, t);
    ZelvRelease(context, plain);
  }
  ZelvRelease(context, gray);
  ZelvRelease(context, cmyk);
}
