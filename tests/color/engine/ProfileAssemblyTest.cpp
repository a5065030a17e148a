// Tag objects, the profile builder, the display and video profile makers and
// the built-in standard profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvProfileTags.h"
#include "color/engine/profiles/ZelvString.h"
#include "tests/color/engine/EngineTestSupport.h"

using namespace zelv_test;

namespace {

std::vector<uint8_t> Written(const CProfileTag& tag) {
  std::vector<uint8_t> b(tag.TagSize());
  ZelvPtrStream s = ZelvPtrStream::Writable(b.data(), uint32_t(b.size()));
  tag.WriteTag(s);
  EXPECT_EQ(s.position, b.size());
  return b;
}

uint16_t BE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

std::vector<uint8_t> ProfileBytes(ZelvGlobals* context, ZelvProfile* p) {
  uint32_t size = 0;
  EXPECT_EQ(ZelvGetProfileDataSize(context, p, &size), 0u);
  std::vector<uint8_t> b(size);
  EXPECT_EQ(ZelvGetProfileData(context, p, b.data()), 0u);
  return b;
}

// Tag table entries: signature, offset, size.
struct Entry {
  uint32_t signature, offset, size;
};
std::vector<Entry> TagTable(const std::vector<uint8_t>& b) {
  std::vector<Entry> e(BE32(&b[128]));
  for (size_t i = 0; i < e.size(); ++i) e[i] = {BE32(&b[132 + 12 * i]), BE32(&b[136 + 12 * i]), BE32(&b[140 + 12 * i])};
  return e;
}

}  // namespace

TEST(ProfileTags, CurvesAndSimpleTypes) {
  CTRCTag gamma(F("rTRC"));
  gamma.SetGamma(2.2, 0);
  const auto g = Written(gamma);
  EXPECT_EQ(g.size(), 14u);
  EXPECT_EQ(BE32(&g[0]), F("curv"));
  EXPECT_EQ(BE32(&g[8]), 1u);
  EXPECT_EQ(BE16(&g[12]), 0x0233);

  CTRCTag offset(F("rTRC"));
  offset.SetGamma(1.0, 0.25);
  const auto o = Written(offset);
  ASSERT_EQ(o.size(), 524u);
  EXPECT_EQ(BE32(&o[8]), 256u);
  EXPECT_EQ(BE16(&o[12]), 16384);
  EXPECT_EQ(BE16(&o[12 + 2 * 255]), 65535);

  CTRCTag negative(F("kTRC"));
  const uint16_t samples[1] = {0};
  negative.SetSamples16(samples, -1);
  EXPECT_EQ(StatusOf([&] { (void)negative.TagSize(); }), F("parm"));

  const double p[7] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0};
  CParametricCurveTag type4(F("rTRC"));
  type4.functionType = 4;
  type4.parameters = p;
  EXPECT_EQ(Written(type4).size(), 40u);
  CParametricCurveTag type7(F("rTRC"));
  type7.functionType = 7;
  type7.parameters = p;
  EXPECT_EQ(Written(type7).size(), 12u);
  CParametricCurveTag none(F("rTRC"));
  EXPECT_EQ(none.TagSize(), 0u);

  std::string long255(255, 'x');
  CCopyrightTag copyright(long255.c_str());
  EXPECT_EQ(copyright.TagSize(), 264u);
  CCopyrightTag year(2024u);
  const auto y = Written(year);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&y[8])), "Copyright 2024 Kelbo Systems Incorporated");

  // XYZ is half away from zero, 'sf32' half up.
  CXYZTag xyz(F("wtpt"), -0.5 / 65536, 0.5 / 65536, 1.0);
  const auto x = Written(xyz);
  EXPECT_EQ(int32_t(BE32(&x[8])), -1);
  EXPECT_EQ(int32_t(BE32(&x[12])), 1);
  const double m[9] = {-0.5 / 65536, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto c = Written(CChromaticAdaptationTag(m));
  EXPECT_EQ(c.size(), 44u);
  EXPECT_EQ(int32_t(BE32(&c[8])), 0);
}

TEST(ProfileTags, DescriptionKeepsUnicodeOnlyWhenItDiffers) {
  Context context;
  struct Case {
    const char* ascii;
    std::u16string unicode;
    uint32_t count;
  } cases[] = {
      {"Display", u"Display", 0},
      {"Display", u"Dísplay", 8},
      {"Display", u"Display wide", 13},
  };
  for (const auto& c : cases) {
    ZelvString* s = ZelvStringFromText(context, c.ascii, c.unicode.c_str());
    CDescriptionTag tag(s, nullptr);
    EXPECT_EQ(tag.UnicodeCount(), c.count) << c.ascii;
    const auto b = Written(tag);
    EXPECT_EQ(b.size(), 90 + std::strlen(c.ascii) + 1 + 2 * c.count);
    EXPECT_EQ(BE32(&b[8]), std::strlen(c.ascii) + 1);
    s->Release();
  }
  EXPECT_EQ(StatusOf([] { CDescriptionTag t(nullptr, ""); }), F("bDes"));
  EXPECT_EQ(StatusOf([] { CDescriptionTag t(nullptr, nullptr); }), F("bDes"));
}

TEST(ProfileTags, LutTagLayout) {
  Context context;
  std::vector<uint8_t> m(40, 1), b(12, 2);
  const int32_t matrix[12] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536, 0, 0, 0};
  CLutTag lut(context, F("mAB "), F("A2B0"));
  lut.SetChannels(3, 3);
  lut.SetMatrix(matrix);
  for (uint32_t i = 0; i < 4; ++i) {  // the fourth is beyond the channels
    lut.SetMCurve(i, m.data(), 40);
    lut.SetBCurve(i, b.data(), 12);
  }
  const auto t = Written(lut);
  EXPECT_EQ(t.size(), 236u);
  EXPECT_EQ(BE32(&t[12]), 32u);   // B curves
  EXPECT_EQ(BE32(&t[16]), 68u);   // matrix
  EXPECT_EQ(BE32(&t[20]), 116u);  // M curves
  EXPECT_EQ(BE32(&t[24]), 0u);    // CLUT
  EXPECT_EQ(BE32(&t[28]), 0u);    // A curves
  EXPECT_EQ(BE32(&t[68]), 65536u);
}

TEST(ProfileBuilder, SharedTagDataAndLimits) {
  Context context;
  const uint16_t date[6] = {2020, 1, 2, 3, 4, 5};
  CProfileBuilder builder(context, F("mntr"), F("RGB "), F("XYZ "), 0, date);
  CTRCTag trc(F("rTRC"), F("gTRC"), F("bTRC"));
  trc.SetGamma(1.8, 0);
  CXYZTag white(F("wtpt"), 0.9642, 1, 0.8249);
  builder.AddTagObject(white);
  builder.AddTagObject(trc);
  ZelvProfile* p = builder.MakeMemoryProfile();
  const auto bytes = ProfileBytes(context, p);
  const auto table = TagTable(bytes);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].offset, 132u + 48u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(table[i].offset, 132u + 48u + 20u);
    EXPECT_EQ(table[i].size, 14u);
  }
  EXPECT_EQ(bytes.size(), 132u + 48u + 20u + 16u);
  EXPECT_EQ(BE16(&bytes[24]), 2020);
  EXPECT_EQ(BE16(&bytes[34]), 5);
  p->Release();

  CProfileBuilder full(context, F("mntr"), F("RGB "), F("XYZ "), 0, date);
  for (int i = 0; i < 32; ++i) full.AddTagObject(white);
  EXPECT_EQ(StatusOf([&] { full.AddTagObject(white); }), F("parm"));
}

TEST(DisplayProfile, MadeFromChromaticities) {
  Context context;
  const ZelvRGBChromaticities srgb{2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  ZelvProfile* p = nullptr;
  ASSERT_EQ(ZelvMakeRGBProfile(context, &p, &srgb, -1, nullptr), 0u);
  const auto bytes = ProfileBytes(context, p);
  EXPECT_EQ(bytes.size(), 500u);
  EXPECT_EQ(BE32(&bytes[64]), 1u);
  EXPECT_EQ(BE32(&bytes[8]), 0x02100000u);
  const auto table = TagTable(bytes);
  ASSERT_EQ(table.size(), 9u);
  EXPECT_EQ(table[0].signature, F("cprt"));
  EXPECT_EQ(table[0].size, 50u);
  EXPECT_EQ(table[1].size, 110u);
  // The colorants add up to D50 once rounded.
  double sum[3] = {};
  for (int t = 3; t < 6; ++t)
    for (int i = 0; i < 3; ++i) sum[i] += int32_t(BE32(&bytes[table[t].offset + 8 + 4 * i])) / 65536.0;
  EXPECT_NEAR(sum[0], 0.9642, 0.0001);
  EXPECT_NEAR(sum[1], 1.0, 0.0001);
  EXPECT_NEAR(sum[2], 0.8249, 0.0001);
  p->Release();

  const ZelvRGBChromaticities degenerate{2.2, 0.64, 0.0, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  EXPECT_EQ(ZelvMakeRGBProfile(context, &p, &degenerate, 0, nullptr), F("parm"));
  EXPECT_EQ(ZelvMakeRGBProfile(context, &p, nullptr, 0, nullptr), F("parm"));
  EXPECT_EQ(ZelvMakeRGBProfile(context, nullptr, &srgb, 0, nullptr), F("parm"));
}

TEST(DisplayProfile, CurvesSharedOnlyWhenGammasAgree) {
  Context context;
  ZelvRGBChromaticities c{2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  ZelvRGBModel base;
  ASSERT_TRUE(ModelFromChromaticities(c, base));
  struct Case {
    double green;
    size_t tagData;  // distinct offsets
  } cases[] = {{2.2001, 7}, {2.2002, 9}};
  for (const auto& k : cases) {
    ZelvRGBModel m = base;
    m.gamma[1] = k.green;
    ZelvProfile* p = ZelvMakeRGBDisplayProfile(context, m, 0, nullptr, nullptr);
    const auto table = TagTable(ProfileBytes(context, p));
    std::vector<uint32_t> offsets;
    for (const auto& e : table)
      if (std::find(offsets.begin(), offsets.end(), e.offset) == offsets.end()) offsets.push_back(e.offset);
    EXPECT_EQ(offsets.size(), k.tagData) << k.green;
    p->Release();
  }
  ZelvRGBModel black = base;
  for (double& v : black.white) v = 0;
  EXPECT_EQ(StatusOf([&] { ZelvMakeRGBDisplayProfile(context, black, 0, nullptr, nullptr); }), F("parm"));
}

TEST(VideoProfiles, LayoutDescriptionAndRepeatability) {
  Context context;
  ZelvProfile* p = nullptr;
  ASSERT_EQ(ZelvGetStandardProfile(context, &p, F("r6nf")), 0u);
  const auto bytes = ProfileBytes(context, p);
  EXPECT_EQ(bytes.size(), 1468u);
  const auto table = TagTable(bytes);
  EXPECT_EQ(table.size(), 12u);
  ZelvString* d = nullptr;
  ASSERT_EQ(ZelvGetProfileDescription(context, p, &d), 0u);
  char16_t text[64];
  uint32_t length = 0;
  ASSERT_EQ(ZelvGetStringUnicode(context, d, text, &length, 64), 0u);
  EXPECT_EQ(std::u16string(text), u"SDTV NTSC");
  ZelvRelease(context, d);
  ZelvProfile* again = ZelvMakeVideoProfile(context, F("r6nf"));
  EXPECT_EQ(ProfileBytes(context, again), bytes);
  // The embedded ID is the digest of the bytes.
  uint8_t id[16];
  ZelvComputeProfileID(bytes.data(), uint32_t(bytes.size()), id);
  EXPECT_EQ(std::memcmp(id, &bytes[84], 16), 0);
  again->Release();
  p->Release();
  EXPECT_EQ(ZelvMakeVideoProfile(context, F("r7hx")), nullptr);
}

TEST(StandardProfiles, LookupAndSharing) {
  Context context;
  ZelvProfile* a = nullptr;
  ZelvProfile* b = nullptr;
  ASSERT_EQ(ZelvGetStandardProfile(context, &a, F("sRGB")), 0u);
  ASSERT_EQ(ZelvGetStandardProfile(context, &b, F("sRGB")), 0u);
  EXPECT_EQ(a, b);
  ZelvRelease(context, a);
  ZelvRelease(context, b);
  struct Case {
    uint32_t code;
    uint32_t status;
    uint32_t space;
  } cases[] = {
      {F("aRGB"), 0, F("RGB ")}, {F("KL98"), 0, F("RGB ")}, {F("cmat"), 0, F("RGB ")}, {F("lrRG"), 0, F("RGB ")},
      {F("GG18"), 0, F("GRAY")}, {F("GG22"), 0, F("GRAY")}, {F("sGra"), 0, F("GRAY")}, {F("DG10"), 0, F("GRAY")},
      {F("DG30"), 0, F("GRAY")}, {F("LD50"), 0, F("Lab ")}, {F("pXYZ"), 0, F("XYZ ")}, {F("r7hS"), 0, F("RGB ")},
      {F("scF4"), 0, F("RGB ")}, {F("mRGB"), 0, F("RGB ")}, {F("sysR"), F("uPrC"), 0}, {F("wRGB"), F("parm"), 0},
      {F("zzzz"), F("uPrC"), 0}, {F("rRGB"), 0, F("RGB ")}, {F("esRG"), 0, F("RGB ")}, {F("sYC8"), 0, F("YCbr")},
      {F("esY8"), 0, F("YCbr")}, {F("cbde"), 0, F("RGB ")}, {F("cbpr"), 0, F("RGB ")}, {F("fXYZ"), 0, F("XYZ ")}};
  for (const auto& c : cases) {
    ZelvProfile* p = nullptr;
    EXPECT_EQ(ZelvGetStandardProfile(context, &p, c.code), c.status);
    if (c.status) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    uint32_t space = 0;
    EXPECT_EQ(ZelvGetProfileColorSpace(context, p, &space), 0u);
    EXPECT_EQ(space, c.space);
    ZelvRelease(context, p);
  }
  EXPECT_EQ(ZelvStandardCodeCount(), 12u);
  EXPECT_EQ(ZelvStandardCode(0), F("LD50"));
  EXPECT_EQ(ZelvExtraCodeCount(), 5u);
  EXPECT_EQ(ZelvExtraCode(4), F("esY8"));
}

TEST(RGBModel, ChromaticitiesGammaAndMatch) {
  const ZelvRGBChromaticities srgb{2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  ZelvRGBModel m;
  ASSERT_TRUE(ModelFromChromaticities(srgb, m));
  EXPECT_NEAR(m.red[1], 0.2126, 0.0001);
  EXPECT_NEAR(m.green[1], 0.7152, 0.0001);
  EXPECT_NEAR(m.white[0], 0.9505, 0.0001);
  EXPECT_NEAR(m.white[2], 1.0891, 0.0001);
  ZelvRGBModel n = m;
  EXPECT_TRUE(ModelsMatch(m, n));
  n.blue[2] += 0.0011;
  EXPECT_FALSE(ModelsMatch(m, n));

  double power[256], srgbCurve[256];
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    power[i] = std::pow(x, 1.8);
    srgbCurve[i] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  }
  bool exact = true;
  EXPECT_NEAR(EstimateGamma(power, exact), 1.8, 0.001);
  EXPECT_TRUE(exact);
  EXPECT_DOUBLE_EQ(EstimateGamma(srgbCurve, exact), 2.2);
  EXPECT_FALSE(exact);
}
