#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

struct HueForm {
  float mn, mx, hue, range;
};

HueForm ToHue(float r, float g, float b) {
  HueForm h;
  gWZRawKernelTable.ConvertRGBToHueRange32(&r, &g, &b, &h.mn, &h.mx, &h.hue, &h.range, 1, 1, 1, 1);
  return h;
}

bool WithinUlps(float a, float b, int ulps) {
  if (a == b) return true;
  float x = a;
  for (int i = 0; i < ulps; ++i) x = std::nextafter(x, b);
  return x == b;
}

}  // namespace

TEST(HueKernels, PrimariesSecondariesAndGrey) {
  struct Case {
    float r, g, b, hue;
  };
  const Case cases[] = {{1, 0, 0, 0}, {1, 1, 0, 1},       {0, 1, 0, 2},       {0, 1, 1, 3},         {0, 0, 1, 4},
                        {1, 0, 1, 5}, {1, 0.5f, 0, 0.5f}, {0.5f, 0, 1, 4.5f}, {0.4f, 0.4f, 0.4f, 0}};
  for (const Case& c : cases) {
    const HueForm h = ToHue(c.r, c.g, c.b);
    EXPECT_FLOAT_EQ(h.hue, c.hue) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(h.mn, std::min({c.r, c.g, c.b}));
    EXPECT_EQ(h.mx, std::max({c.r, c.g, c.b}));
    EXPECT_EQ(h.range, h.mx - h.mn);
  }
}

// A million random pixels through the hue form, back to RGB and into the
// hue form again: min and max come back exactly and the hue to within one
// unit in the last place; the RGB itself to within what a float hue holds.
TEST(HueKernels, RoundTripWithinOneUlp) {
  constexpr uint32_t kCount = 1000000;
  std::mt19937 random(97);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> rgb(3 * kCount), back(3 * kCount), form(4 * kCount), again(4 * kCount);
  for (float& v : rgb) v = value(random);
  for (uint32_t i = 0; i < kCount; i += 101) rgb[kCount + i] = rgb[i];  // ties between channels
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  auto toHue = [&](const std::vector<float>& in, std::vector<float>& out) {
    float* f = out.data();
    k.ConvertRGBToHueRange32(in.data(), in.data() + kCount, in.data() + 2 * kCount, f, f + kCount, f + 2 * kCount,
                             f + 3 * kCount, 1, kCount, kCount, kCount);
  };
  toHue(rgb, form);
  const float* f = form.data();
  k.ConvertHueRangeToRGB32(f, f + kCount, f + 2 * kCount, back.data(), back.data() + kCount, back.data() + 2 * kCount,
                           1, kCount, kCount, kCount);
  toHue(back, again);
  uint32_t misses = 0;
  float worstRGB = 0.0f;
  for (uint32_t i = 0; i < kCount; ++i) {
    misses += f[i] != again[i] || f[kCount + i] != again[kCount + i];
    const float h = f[2 * kCount + i], h2 = again[2 * kCount + i];
    misses +=
        !WithinUlps(h, h2, 1) && !(h < 1e-6f && WithinUlps(h2, 6.0f, 1)) && !(h2 < 1e-6f && WithinUlps(h, 6.0f, 1));
    ASSERT_GE(h, 0.0f);
    ASSERT_LT(h, 6.0f);
  }
  for (uint32_t i = 0; i < 3 * kCount; ++i) worstRGB = std::max(worstRGB, std::fabs(back[i] - rgb[i]));
  EXPECT_EQ(misses, 0u);
  EXPECT_LE(worstRGB, 5e-7f);
}

// Hues of 6 and more come back reduced by 6, at most twice.
TEST(HueKernels, LargeHuesWrap) {
  const float mn = 0.2f, mx = 0.8f;
  for (float hue : {6.5f, 12.5f}) {
    float r, g, b;
    gWZRawKernelTable.ConvertHueRangeToRGB32(&mn, &mx, &hue, &r, &g, &b, 1, 1, 1, 1);
    EXPECT_EQ(r, 0.8f);
    EXPECT_NEAR(g, 0.5f, 1e-6f);
    EXPECT_EQ(b, 0.2f);
  }
}

// The identity tables leave every pixel as it is, and grey pixels take no
// table or vibrance adjustment at all.
TEST(HueKernels, IdentityTablesAndGreyPixels) {
  float a[74], zero[74] = {}, full[74];
  for (uint32_t i = 0; i < 74; ++i) {
    a[i] = float(i) / 12.0f;
    full[i] = 1.0f;
  }
  const float rgb[4][3] = {{0.9f, 0.3f, 0.1f}, {0.2f, 0.6f, 0.7f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}};
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  for (const auto& p : rgb) {
    HueForm h = ToHue(p[0], p[1], p[2]);
    const HueForm before = h;
    k.AdjustHueSatLum32(&h.mn, &h.mx, &h.hue, &h.range, 1, 1, 1, a, zero, zero, 72);
    EXPECT_FLOAT_EQ(h.hue, before.hue);
    EXPECT_EQ(h.mn, before.mn);
    EXPECT_EQ(h.mx, before.mx);
  }
  for (const auto& p : {rgb[2], rgb[3]}) {
    HueForm h = ToHue(p[0], p[1], p[2]);
    const HueForm before = h;
    k.AdjustHueSatLum32(&h.mn, &h.mx, &h.hue, &h.range, 1, 1, 1, full, full, full, 72);
    k.IncreaseSaturation32(&h.mn, &h.mx, &h.hue, 1, 1, 1, 1.0f);
    k.DecreaseSaturation32(&h.mn, &h.mx, 1, 1, 1, -1.0f);
    EXPECT_EQ(h.mn, before.mn);
    EXPECT_EQ(h.mx, before.mx);
    EXPECT_EQ(h.hue, before.hue);
  }
}

// Vibrance raises the saturation of a muted colour more than of a vivid one
// and spares skin tones; its negative form lowers saturation.
TEST(HueKernels, VibranceDirections) {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  auto saturation = [](const HueForm& h) { return (h.mx - h.mn) / h.mx; };
  auto raised = [&](float r, float g, float b, float amount) {
    HueForm h = ToHue(r, g, b);
    const float before = saturation(h);
    if (amount > 0)
      k.IncreaseSaturation32(&h.mn, &h.mx, &h.hue, 1, 1, 1, amount);
    else
      k.DecreaseSaturation32(&h.mn, &h.mx, 1, 1, 1, amount);
    return saturation(h) - before;
  };
  const float mutedBlue = raised(0.4f, 0.45f, 0.6f, 1.0f);
  const float vividBlue = raised(0.05f, 0.1f, 0.9f, 1.0f);
  const float mutedSkin = raised(0.6f, 0.45f, 0.4f, 1.0f);
  EXPECT_GT(mutedBlue, 0.0f);
  EXPECT_GT(mutedBlue, vividBlue);
  EXPECT_GT(mutedBlue, mutedSkin);
  EXPECT_LT(raised(0.4f, 0.45f, 0.6f, -1.0f), 0.0f);
}

// The grey mix by hue weights: a grey pixel keeps its value, weights 0 and 1
// give min and max, and -1 goes darker than min through the lightness space
// without falling below 0.
TEST(HueKernels, MixGray) {
  float zeros[74] = {}, ones[74], minus[74];
  for (uint32_t i = 0; i < 74; ++i) {
    ones[i] = 1.0f;
    minus[i] = -1.0f;
  }
  const float r[3] = {0.3f, 0.9f, 0.02f}, g[3] = {0.3f, 0.4f, 0.5f}, b[3] = {0.3f, 0.1f, 0.01f};
  float grey[3];
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  k.MixGray32(r, g, b, grey, 1, 3, 3, 3, zeros, 72);
  EXPECT_FLOAT_EQ(grey[0], 0.3f);
  EXPECT_FLOAT_EQ(grey[1], 0.1f);
  EXPECT_FLOAT_EQ(grey[2], 0.01f);
  k.MixGray32(r, g, b, grey, 1, 3, 3, 3, ones, 72);
  EXPECT_FLOAT_EQ(grey[0], 0.3f);
  EXPECT_FLOAT_EQ(grey[1], 0.9f);
  EXPECT_FLOAT_EQ(grey[2], 0.5f);
  k.MixGray32(r, g, b, grey, 1, 3, 3, 3, minus, 72);
  EXPECT_FLOAT_EQ(grey[0], 0.3f);
  EXPECT_LT(grey[1], 0.1f);
  EXPECT_GE(grey[1], 0.0f);
  EXPECT_GE(grey[2], 0.0f);
}
