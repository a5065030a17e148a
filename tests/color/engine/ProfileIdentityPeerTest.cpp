// Profile identity against a forgery: a profile with another tone curve whose
// four reserved bytes are patched so that every 32-bit checksum the engine
// keeps agrees with sRGB's. It must stay a different profile and convert as
// LittleCMS converts it.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "tests/color/engine/EngineTestSupport.h"

namespace {

using zelv_test::BE32;
using zelv_test::F;
using zelv_test::PutBE32;

std::vector<uint8_t> Save(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(p, nullptr, &size));
  std::vector<uint8_t> b(size);
  EXPECT_TRUE(cmsSaveProfileToMem(p, b.data(), &size));
  return b;
}

// Sets the four bytes at `at` so that the engine checksum of [begin, end)
// becomes `target`: the checksum is affine in the input bits, so the 32
// single-bit answers give a linear system over GF(2).
void ForceChecksum(std::vector<uint8_t>& b, size_t begin, size_t end, size_t at, uint32_t target) {
  auto sum = [&](uint32_t x) {
    PutBE32(b, at, x);
    return ZelvChecksum::Of(b.data() + begin, end - begin);
  };
  const uint32_t base = sum(0);
  std::array<uint64_t, 32> rows{};  // column bits (32) | answer bit (bit 32)
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t column = sum(1u << bit) ^ base;
    for (int r = 0; r < 32; ++r)
      if (column >> r & 1) rows[r] |= 1ull << bit;
  }
  for (int r = 0; r < 32; ++r)
    if ((target ^ base) >> r & 1) rows[r] |= 1ull << 32;
  int rank = 0;
  std::array<int, 32> pivotOf{};
  for (int bit = 0; bit < 32 && rank < 32; ++bit) {
    int r = rank;
    while (r < 32 && !(rows[r] >> bit & 1)) ++r;
    if (r == 32) continue;
    std::swap(rows[r], rows[rank]);
    for (int k = 0; k < 32; ++k)
      if (k != rank && (rows[k] >> bit & 1)) rows[k] ^= rows[rank];
    pivotOf[rank++] = bit;
  }
  uint32_t x = 0;
  for (int r = 0; r < rank; ++r)
    if (rows[r] >> 32 & 1) x |= 1u << pivotOf[r];
  PutBE32(b, at, x);
  ASSERT_EQ(ZelvChecksum::Of(b.data() + begin, end - begin), target);
}

struct TagSpan {
  size_t offset = 0, size = 0;
};
TagSpan FindTag(const std::vector<uint8_t>& b, uint32_t signature) {
  const uint32_t count = BE32(&b[128]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &b[132 + 12 * i];
    if (BE32(e) == signature) return {BE32(e + 4), BE32(e + 8)};
  }
  return {};
}

std::array<uint8_t, 3> LittleCMS(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, uint8_t v) {
  cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
  cmsHPROFILE b = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
  cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  std::array<uint8_t, 3> in{v, v, v}, out{};
  cmsDoTransform(t, in.data(), out.data(), 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  return out;
}

TEST(ProfileIdentityPeer, ForgedChecksumIsAnotherProfile) {
  cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
  const std::vector<uint8_t> srgb = Save(srgbProfile);
  cmsCloseProfile(srgbProfile);

  // The forgery: the three shared tone curves become a plain gamma 2.8
  // parametric curve, written over sRGB's own curve tag.
  std::vector<uint8_t> forged = srgb;
  const TagSpan trc = FindTag(forged, F("rTRC"));
  ASSERT_GE(trc.size, 16u);
  ASSERT_EQ(BE32(&forged[trc.offset]), F("para"));
  const uint32_t original = ZelvChecksum::Of(&srgb[trc.offset], trc.size);
  std::fill(forged.begin() + long(trc.offset) + 8, forged.begin() + long(trc.offset + trc.size), 0);
  PutBE32(forged, trc.offset + 12, uint32_t(2.8 * 65536));
  ForceChecksum(forged, trc.offset, trc.offset + trc.size, trc.offset + 4, original);
  if (!ZelvDigestIsZero(&forged[84])) ZelvComputeProfileID(forged.data(), uint32_t(forged.size()), &forged[84]);

  zelv_test::Context context;
  ZelvProfile *a = nullptr, *b = nullptr, *installed = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &a, srgb.data(), uint32_t(srgb.size())), 0u);
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &b, forged.data(), uint32_t(forged.size())), 0u);
  ASSERT_EQ(ZelvGetStandardProfile(context, &installed, F("sRGB")), 0u);
  ASSERT_NE(a, b);
  // The forgery holds: every checksum the engine keeps agrees.
  EXPECT_EQ(a->ContentChecksum(), b->ContentChecksum());
  EXPECT_EQ(a->TagChecksum(F("gTRC")), b->TagChecksum(F("gTRC")));

  uint32_t same = 9, equivalent = 9;
  EXPECT_EQ(ZelvProfilesSameContent(context, a, b, &same), 0u);
  EXPECT_EQ(same, 0u);
  EXPECT_EQ(ZelvProfilesEquivalent(context, a, b, &equivalent), 0u);
  EXPECT_EQ(equivalent, 0u);
  EXPECT_EQ(ZelvProfilesEquivalent(context, installed, b, &equivalent), 0u);
  EXPECT_EQ(equivalent, 0u);
  // The real sRGB stays the same as itself and equivalent to the installed one.
  EXPECT_EQ(ZelvProfilesEquivalent(context, installed, a, &equivalent), 0u);
  EXPECT_EQ(equivalent, 1u);

  // Both directions, and sRGB to sRGB in between so that a cached sRGB chain
  // is there to be wrongly reused.
  struct Case {
    ZelvProfile *from, *to;
    const std::vector<uint8_t>*fromBytes, *toBytes;
  };
  const Case cases[] = {{a, a, &srgb, &srgb}, {a, b, &srgb, &forged}, {b, a, &forged, &srgb}, {b, b, &forged, &forged}};
  for (const Case& c : cases) {
    ZelvTransform* t = nullptr;
    ASSERT_EQ(ZelvMakeTransform(context, &t, c.from, c.to, 0, nullptr), 0u);
    const uint8_t in[3] = {64, 64, 64};
    uint8_t out[3] = {};
    ASSERT_EQ(ZelvApplyTransformRun(context, t, in, out, 1, F("rgb "), F("rgb "), nullptr), 0u);
    const auto expected = LittleCMS(*c.fromBytes, *c.toBytes, 64);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], expected[k], 1) << "case " << (&c - cases) << " channel " << k;
    ZelvRelease(context, t);
  }
  EXPECT_NE(LittleCMS(forged, srgb, 64)[1], 64);
  ZelvRelease(context, installed);
  ZelvRelease(context, a);
  ZelvRelease(context, b);
}

}  // namespace
