// Matrix-and-gamma models of RGB profiles, likeness and equivalence.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/transforms/ZelvProfileAnalysis.h"
#include "tests/color/engine/EngineTestSupport.h"

using namespace zelv_test;

namespace {

ZelvProfile* FromBytes(Context& context, const std::vector<uint8_t>& b) {
  ZelvProfile* p = nullptr;
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &p, b.data(), uint32_t(b.size())), 0u);
  return p;
}

ZelvProfile* Standard(Context& context, uint32_t code) {
  ZelvProfile* p = nullptr;
  EXPECT_EQ(ZelvGetStandardProfile(context, &p, code), 0u);
  return p;
}

uint32_t Equivalent(Context& context, ZelvProfile* a, ZelvProfile* b) {
  uint32_t e = 99;
  EXPECT_EQ(ZelvProfilesEquivalent(context, a, b, &e), 0u);
  return e;
}

}  // namespace

TEST(ProfileAnalysis, ModelsOfMatrixProfiles) {
  Context context;
  ZelvRGBModel m;
  uint32_t exact = 9;
  // Pure gamma curves: exact, and the gamma is found.
  ZelvProfile* gamma = FromBytes(context, MatrixRGBProfile("Gamma 2.2"));
  ASSERT_EQ(ZelvGetRGBProfileInfo(context, gamma, &m, &exact), 0u);
  EXPECT_EQ(exact, 1u);
  for (double g : m.gamma) EXPECT_NEAR(g, 563 / 256.0, 0.001);
  EXPECT_NEAR(m.white[1], 1.0, 1e-9);
  EXPECT_TRUE(IsSRGBLike(*gamma) == false);  // D50 primaries are not sRGB's
  ZelvRelease(context, gamma);

  // sRGB tone curves give 2.2 and no exact flag; the version 2 D65 white
  // is adapted back with Bradford to the space's own primaries.
  ZelvProfile* srgb = Standard(context, F("sRGB"));
  ASSERT_EQ(ZelvGetRGBProfileInfo(context, srgb, &m, &exact), 0u);
  EXPECT_EQ(exact, 0u);
  for (double g : m.gamma) EXPECT_DOUBLE_EQ(g, 2.2);
  EXPECT_NEAR(m.white[0], 0.9505, 0.001);
  EXPECT_NEAR(m.white[2], 1.0891, 0.001);
  EXPECT_NEAR(m.red[0], 0.4124, 0.002);
  EXPECT_NEAR(m.red[1], 0.2126, 0.002);
  EXPECT_NEAR(m.blue[2], 0.9505, 0.003);
  EXPECT_TRUE(IsSRGBLike(*srgb));
  EXPECT_FALSE(IsColorMatchRGBLike(*srgb));
  ZelvRelease(context, srgb);

  // A made display profile gives back the model it was made from.
  const ZelvRGBChromaticities wide{1.8, 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177, 0.3457, 0.3585};
  ZelvProfile* made = nullptr;
  ASSERT_EQ(ZelvMakeRGBProfile(context, &made, &wide, 0, nullptr), 0u);
  ASSERT_EQ(ZelvGetRGBProfileInfo(context, made, &m, &exact), 0u);
  ZelvRGBModel expected;
  ASSERT_TRUE(ModelFromChromaticities(wide, expected));
  for (int i = 0; i < 3; ++i) expected.gamma[i] = 461 / 256.0;  // stored as u8.8
  EXPECT_TRUE(ModelsMatch(m, expected));
  EXPECT_EQ(exact, 1u);
  ZelvRelease(context, made);

  // Not an RGB profile.
  ZelvProfile* gray = Standard(context, F("GG22"));
  EXPECT_EQ(ZelvGetRGBProfileInfo(context, gray, &m, &exact), F("bPro"));
  EXPECT_EQ(exact, 0u);
  EXPECT_EQ(ZelvGetRGBProfileInfo(context, gray, nullptr, nullptr), F("parm"));
  ZelvRelease(context, gray);
}

TEST(ProfileAnalysis, Equivalence) {
  Context context;
  ZelvProfile* srgb = Standard(context, F("sRGB"));
  ZelvProfile* cmat = Standard(context, F("cmat"));
  ZelvProfile* argb = Standard(context, F("aRGB"));
  const ZelvRGBChromaticities s{2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  ZelvProfile* made = nullptr;
  ASSERT_EQ(ZelvMakeRGBProfile(context, &made, &s, 0, nullptr), 0u);
  EXPECT_EQ(Equivalent(context, srgb, srgb), 1u);
  EXPECT_EQ(Equivalent(context, made, srgb), 1u);  // both sRGB-like
  EXPECT_EQ(Equivalent(context, argb, srgb), 0u);
  EXPECT_EQ(Equivalent(context, cmat, argb), 0u);
  // The answer is kept in the second profile for the first one's content.
  bool cached = false;
  EXPECT_TRUE(argb->EquivalenceCacheFind(*cmat, cached));
  EXPECT_FALSE(cached);
  EXPECT_TRUE(IsColorMatchRGBLike(*cmat));

  // CMYK: the built-in press profile against a copy whose content differs
  // only in a tag no transform reads.
  const auto* bytes = static_cast<const uint8_t*>(ZelvDefaultCMYKProfileData());
  ZelvProfile* cmyk = FromBytes(context, std::vector<uint8_t>(bytes, bytes + ZelvDefaultCMYKProfileSize()));
  const auto note = TextTag("A note");
  ZelvProfile* noted = cmyk->AddTag(F("targ"), uint32_t(note.size()), note.data());
  EXPECT_EQ(Equivalent(context, cmyk, noted), 1u);
  // Different spaces are never equivalent.
  EXPECT_EQ(Equivalent(context, cmyk, srgb), 0u);
  for (ZelvProfile* p : {srgb, cmat, argb, made, cmyk, noted}) ZelvRelease(context, p);
}
