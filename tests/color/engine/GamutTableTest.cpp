// Gamut tables: sampling a gamut test, the hard mask and the graded answer,
// tables from a Lab loop, their shader text and texture, and gamut tests
// made between two profiles.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color/engine/gamut/ZelvGamutTables.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/shader/ZelvShader.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"

using namespace zelv_test;

namespace {

// A gamut test whose answer is the first channel's top byte (16-bit input),
// or the fourth channel's for CMYK; it notes the mask flag it saw.
class FirstChannelTest : public ZelvTransform {
 public:
  FirstChannelTest(ZelvGlobals* context, uint32_t space)
      : ZelvTransform(context, nullptr, 1, space, F("GRAY"), false, false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override {
    const auto* s = static_cast<const uint16_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    const int c = sourceSpace_ == F("CMYK") ? 3 : 1;
    for (uint32_t i = 0; i < count; ++i) d[i] = uint8_t(std::min<uint32_t>(s[4 * i + c] >> 7, 255));
    maskSeen = context_->GamutMask();
  }
  int maskSeen = -1;
};

std::string Text(ZelvString* s) {
  std::string t = s && s->Ascii() ? *s->Ascii() : std::string();
  if (s) s->Release();
  return t;
}

}  // namespace

TEST(GamutTables, SampledTestGivesMaskOrGradedBytes) {
  Context context;
  struct Case {
    uint32_t space;
    uint32_t layout;  // 8-bit input
    uint32_t nodes;
  } cases[] = {{F("Lab "), F("plab"), 33}, {F("RGB "), F("prgb"), 32}, {F("CMYK"), F("cmyk"), 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    auto* test = ZelvNew<FirstChannelTest>(context.get()->Allocator(), context.get(), c.space);
    ZelvHold<ZelvTransform> hold(test);
    ASSERT_TRUE(ZelvHasOptimizedForm(test));
    ZelvHold<ZelvTransform> table(ZelvChooseOptimizedForm(test, false));
    ASSERT_NE(table.Get(), test);
    EXPECT_EQ(table->Kind(), 1u);
    // The test answered graded values, and the flag is back afterwards.
    EXPECT_EQ(test->maskSeen, 0);
    EXPECT_EQ(context.get()->GamutMask(), 1);
    auto* g = dynamic_cast<ZelvGamutTable*>(table.Get());
    ASSERT_NE(g, nullptr);
    // Nodes hold the test's answers for the node values.
    const uint32_t last = c.nodes - 1;
    uint32_t index[4] = {last, 0, 0, last};
    EXPECT_EQ(g->Node(index), 255);  // 32768 >> 7 = 256, limited
    index[0] = index[3] = 0;
    EXPECT_EQ(g->Node(index), 0);

    // Inputs along the answering channel: a ramp of 8-bit values.
    std::vector<uint8_t> in(256 * 4, 0), mask(256), graded(256);
    const int channel = c.space == F("CMYK") ? 3 : 1;
    for (int v = 0; v < 256; ++v) {
      in[4 * v + channel] = uint8_t(v);
      if (c.space == F("Lab ")) in[4 * v + 2] = in[4 * v + 3] = 128;
    }
    table->ApplyRun(in.data(), mask.data(), 256, c.layout, F("g8k0"), 0);
    context.get()->GamutMask() = 0;
    table->ApplyRun(in.data(), graded.data(), 256, c.layout, F("g8k0"), 0);
    context.get()->GamutMask() = 1;
    bool saw128 = false;
    for (int v = 0; v < 256; ++v) {
      ASSERT_TRUE(mask[v] == 0 || mask[v] == 255) << v;
      ASSERT_EQ(mask[v], graded[v] >= 128 ? 255 : 0) << v;
      saw128 = saw128 || graded[v] == 128;
      // The graded answer follows v within the interpolation's rounding.
      ASSERT_NEAR(graded[v], v, 2) << v;
    }
    EXPECT_TRUE(saw128);
  }
}

TEST(GamutTables, BuildsRefuseOtherSpacesAndKinds) {
  Context context;
  auto* test = ZelvNew<FirstChannelTest>(context.get()->Allocator(), context.get(), F("GRAY"));
  ZelvHold<ZelvTransform> hold(test);
  EXPECT_FALSE(ZelvHasOptimizedForm(test));
  EXPECT_EQ(StatusOf([&] { ZelvHold<ZelvTransform> t(ZelvMakeGamutTable(test)); }), F("parm"));
  ZelvHold<ZelvTransform> nop(ZelvNOPTransform::Make(context, 0, F("RGB "), false));
  EXPECT_EQ(StatusOf([&] { ZelvHold<ZelvTransform> t(ZelvMakeGamutTable(nop.Get())); }), F("parm"));
  EXPECT_EQ(StatusOf([&] { ZelvHold<ZelvTransform> t(ZelvMakeLabGamutFromLoop(nop.Get())); }), F("parm"));
  EXPECT_EQ(context.get()->GamutMask(), 1);
}

TEST(GamutTables, IdentityLoopGivesEveryNode192) {
  Context context;
  ZelvHold<ZelvTransform> identity(ZelvNOPTransform::Make(context, 0, F("Lab "), false));
  ZelvHold<ZelvTransform> table(ZelvMakeLabGamutFromLoop(identity.Get()));
  auto* g = dynamic_cast<ZelvGamutTable*>(table.Get());
  ASSERT_NE(g, nullptr);
  for (uint32_t l = 0; l < 33; l += 8)
    for (uint32_t a = 0; a < 33; a += 4)
      for (uint32_t b = 0; b < 33; b += 4) {
        const uint32_t index[3] = {l, a, b};
        ASSERT_EQ(g->Node(index), 192) << l << " " << a << " " << b;
      }
}

TEST(GamutTables, ShaderTextNamesAndTexture) {
  Context context;
  ZelvHold<ZelvTransform> identity(ZelvNOPTransform::Make(context, 0, F("Lab "), false));
  ZelvHold<ZelvTransform> lab(ZelvMakeLabGamutFromLoop(identity.Get()));
  ZelvTransform& t = *lab.Get();

  char name[32];
  t.ShaderName(F("safs"), 3, name, sizeof name, 0, 0);
  EXPECT_STREQ(name, "ZelvOptLabGamut3");
  EXPECT_EQ(StatusOf([&] { t.ShaderName(F("scfs"), 3, name, sizeof name, 0, 0); }), F("parm"));
  // A buffer without room for the terminator is refused, not overrun.
  EXPECT_EQ(StatusOf([&] { t.ShaderName(F("safs"), 3, name, 16, 0, 0); }), F("strO"));
  EXPECT_EQ(t.ShaderKind(F("safs")), F("lgam"));
  EXPECT_EQ(t.ShaderResourceCount(F("scfs")), 1u);
  EXPECT_EQ(t.ShaderResourceSize(F("shfs"), 0), 0xC0000u);
  EXPECT_EQ(StatusOf([&] { t.ShaderResourceSize(F("safs"), 1); }), F("parm"));

  uint8_t flag = 0;
  ZelvString* out = nullptr;
  const std::string text = Text(t.ShaderText(F("scfs"), "G", &out, &flag));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(text,
            "uniform sampler3D GTable;\n"
            "void G (inout vec4 color)\n"
            "{\n"
            "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n"
            "\tcolor.rgb = (0.5 + 32.0 * color.rgb) / 64.0;\n"
            "\tcolor.rgb = texture3D (GTable, color.rgb).rgb;\n"
            "\tcolor.rgb = color.r >= 128.0 / 255.0 ? vec3 (1.0) : vec3 (0.0);\n"
            "}\n");
  // Names of 54 characters are written whole; longer ones are refused.
  const std::string longest(54, 'f');
  EXPECT_NE(Text(t.ShaderText(F("safs"), longest.c_str(), &out, &flag)).find(longest + "Table;"), std::string::npos);
  const std::string tooLong(55, 'f');
  EXPECT_EQ(StatusOf([&] { t.ShaderText(F("safs"), tooLong.c_str(), &out, &flag); }), F("parm"));

  // The description alone, then the texels.
  ZelvShaderResource d;
  d.d3dWidth = 77;
  t.ShaderResource(F("safs"), "G", 0, d);
  EXPECT_EQ(Text(d.name), "GTable");
  const uint32_t expected[] = {F("st3d"), 32879, 0, 6407, 64, 64, 64, 0, 6407, 5121, 9729, 9729, 33071, 33071, 33071};
  const uint32_t got[] = {d.kind,   d.target, d.level,     d.internalFormat, d.width, d.height, d.depth, d.border,
                          d.format, d.type,   d.minFilter, d.magFilter,      d.wrapT, d.wrapS,  d.wrapR};
  for (size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  EXPECT_EQ(d.d3dWidth, 77u);  // untouched
  std::vector<uint8_t> texels(0xC0000, 0);
  d.data = texels.data();
  t.ShaderResource(F("safs"), "G", 0, d);
  Text(d.name);
  auto at = [&](uint32_t x, uint32_t y, uint32_t z) { return &texels[3 * ((z * 64 + y) * 64 + x)]; };
  EXPECT_EQ(std::memcmp(at(63, 63, 63), at(32, 32, 32), 3), 0);
  EXPECT_EQ(at(5, 6, 7)[0], 192);
  EXPECT_EQ(at(5, 6, 7)[2], 192);
  EXPECT_EQ(StatusOf([&] { t.ShaderResource(F("safs"), "G", 1, d); }), F("parm"));
}

TEST(GamutTables, CMYKTextureIsInInkOrder) {
  Context context;
  auto* test = ZelvNew<FirstChannelTest>(context.get()->Allocator(), context.get(), F("CMYK"));
  ZelvHold<ZelvTransform> hold(test);
  ZelvHold<ZelvTransform> table(ZelvMakeGamutTable(test));
  ZelvTransform& t = *table.Get();
  EXPECT_EQ(t.ShaderKind(0), F("cgam"));
  EXPECT_EQ(t.ShaderResourceSize(0, 0), 0x40000u);
  ZelvShaderResource d;
  std::vector<uint8_t> texels(0x40000);
  d.data = texels.data();
  t.ShaderResource(F("safs"), "C", 0, d);
  Text(d.name);
  EXPECT_EQ(d.internalFormat, 6408u);
  EXPECT_EQ(d.depth, 256u);
  // The test answers with the complement of black ink: texel z = 16 K + Y,
  // K ink index z / 16, so no black ink (z < 16) answers 255.
  auto at = [&](uint32_t x, uint32_t y, uint32_t z) { return &texels[4 * ((z * 16 + y) * 16 + x)]; };
  EXPECT_EQ(at(3, 4, 5)[0], 255);
  EXPECT_EQ(at(3, 4, 5)[3], 255);
  EXPECT_EQ(at(3, 4, 255)[0], 0);
  const std::string text = Text(t.ShaderText(0, "C", nullptr, nullptr));
  EXPECT_NE(text.find("\tcolor = color.r >= 128.0 / 255.0 ? vec4 (1.0) : vec4 (0.0);\n}\n"), std::string::npos);
}

namespace {

// A Lab loop that clips a to 29440 and b to 29952 (engine units): a node
// past either moves by its distance, and a second pass moves nothing.
class ClippingLoop : public ZelvTransform {
 public:
  explicit ClippingLoop(ZelvGlobals* context)
      : ZelvTransform(context, nullptr, 0, F("Lab "), F("Lab "), false, false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override {
    const auto* s = static_cast<const uint16_t*>(source);
    auto* d = static_cast<uint16_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
      d[4 * i] = 0;
      d[4 * i + 1] = s[4 * i + 1];
      d[4 * i + 2] = std::min<uint16_t>(s[4 * i + 2], 29440);
      d[4 * i + 3] = std::min<uint16_t>(s[4 * i + 3], 29952);
    }
  }
};

}  // namespace

TEST(GamutTables, LoopTableGradesByMovement) {
  Context context;
  auto* loop = ZelvNew<ClippingLoop>(context.get()->Allocator(), context.get());
  ZelvHold<ZelvTransform> hold(loop);
  ZelvHold<ZelvTransform> table(ZelvMakeLabGamutFromLoop(loop));
  auto* g = dynamic_cast<ZelvGamutTable*>(table.Get());
  ASSERT_NE(g, nullptr);
  // The loop has no noise, so the threshold is 2.0.
  const struct {
    uint32_t a, b;
    uint8_t expected;
  } cases[] = {{0, 0, 192},    // unmoved
               {28, 28, 192},  // below both clips
               {29, 0, 128},   // moves 2.0: exactly the threshold
               {0, 30, 0},     // moves 6.0: 4.0 beyond it
               {30, 0, 0},     // moves 10.0
               {29, 30, 0}};   // moves sqrt(2^2 + 6^2)
  for (const auto& c : cases) {
    const uint32_t index[3] = {16, c.a, c.b};
    EXPECT_EQ(g->Node(index), c.expected) << c.a << " " << c.b;
  }
}

TEST(GamutTables, GamutTestsBetweenProfiles) {
  Context context;
  ZelvProfile* press = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &press, ZelvDefaultCMYKProfileData(), ZelvDefaultCMYKProfileSize()), 0u);
  ZelvHold<ZelvProfile> holdPress(press);
  ZelvHold<ZelvProfile> srgb(ZelvStandardProfile(context, F("sRGB")));
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(context));
  // The perceptual intent without 'kptc' scales the press's own black points
  // into each other before the table: make sure that branch is taken.
  ASSERT_NE(ZelvComputeDestinationBlackPoint(*press, 0), ZelvComputeDestinationBlackPoint(*press, 1));

  // A neutral lies inside the press's gamut; a screen's pure blue and a Lab
  // colour at the edge of the encoding do not.
  const struct {
    const char* name;
    ZelvProfile* source;
    uint32_t layout;
    uint8_t inside[4], outside[4];
  } sources[] = {{"sRGB", srgb.Get(), F("prgb"), {0, 128, 128, 128}, {0, 0, 0, 255}},
                 {"Lab", lab.Get(), F("plab"), {0, 128, 128, 128}, {0, 128, 255, 0}}};
  for (const auto& s : sources)
    for (int32_t intent = 0; intent <= 3; ++intent)
      for (const bool kptc : {false, true}) {
        SCOPED_TRACE(std::string(s.name) + " intent " + std::to_string(intent) + " kptc " + std::to_string(kptc));
        ZelvTransformOptions options;
        options.kptc = kptc;
        ZelvHold<ZelvTransform> test(ZelvMakeProfileTransform(s.source, press, intent, options, 1));
        EXPECT_EQ(test->Kind(), 1u);
        EXPECT_EQ(test->SourceSpace(), s.source->ColorSpace());
        EXPECT_EQ(test->DestinationSpace(), F("GRAY"));
        uint8_t in[8], mask[2] = {7, 7};
        std::memcpy(in, s.inside, 4);
        std::memcpy(in + 4, s.outside, 4);
        test->ApplyRun(in, mask, 2, s.layout, F("g8k0"), 0);
        EXPECT_EQ(mask[0], 255);
        EXPECT_EQ(mask[1], 0);
        // The optimised form samples the whole test once and agrees.
        ZelvHold<ZelvTransform> optimized(test->MakeOptimized(false));
        EXPECT_NE(dynamic_cast<ZelvGamutTable*>(optimized.Get()), nullptr);
        uint8_t again[2] = {7, 7};
        optimized->ApplyRun(in, again, 2, s.layout, F("g8k0"), 0);
        EXPECT_EQ(again[0], 255);
        EXPECT_EQ(again[1], 0);
      }

  // A profile tested against itself: everything lies inside.
  ZelvHold<ZelvTransform> same(ZelvMakeProfileTransform(srgb.Get(), srgb.Get(), 1, ZelvTransformOptions{}, 1));
  EXPECT_TRUE(same->IsNOP());
  EXPECT_EQ(same->Kind(), 1u);
  const uint8_t blue[4] = {0, 0, 0, 255};
  uint8_t mark = 7;
  same->ApplyRun(blue, &mark, 1, F("prgb"), F("g8k0"), 0);
  EXPECT_EQ(mark, 255);

  // Only 0 and 1 are kinds of request, and a test needs a destination.
  EXPECT_EQ(StatusOf([&] { ZelvHold<ZelvTransform> t(ZelvMakeProfileTransform(srgb.Get(), press, 1, {}, 2)); }),
            F("parm"));
  EXPECT_EQ(StatusOf([&] { ZelvHold<ZelvTransform> t(ZelvMakeProfileTransform(srgb.Get(), nullptr, 1, {}, 1)); }),
            F("parm"));
}
