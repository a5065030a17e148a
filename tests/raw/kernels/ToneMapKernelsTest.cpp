#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_tone_map_kernels.h"

namespace {

// Kernel arguments of a picture centred on -3 stops spanning -9 .. 1.
wz_tone_map_kernel_args Args(float s, float h, float clarity) {
  wz_tone_map_kernel_args a;
  a.epsilon = 1.0f / 4096.0f;
  a.logEpsilon = -12.0f;
  a.flareEpsilon = 1.0f / 65536.0f;
  a.shadows = s;
  a.highlights = h;
  a.clarity = clarity;
  a.amount = 0.3f;
  a.pivot = -3.0f;
  a.positionLow = {0.5f / 6.0f, 0.5f + 0.5f * 3.0f / 6.0f};
  a.positionHigh = {0.5f / 4.0f, 0.5f + 0.5f * 3.0f / 4.0f};
  a.black = {0.8f, -0.6f};
  a.white = {0.9f, -0.3f};
  return a;
}

struct pixels {
  std::vector<float> r, g, b, mask;
  void Add(float rr, float gg, float bb, float m) {
    r.push_back(rr), g.push_back(gg), b.push_back(bb), mask.push_back(m);
  }
  uint32_t n() const { return uint32_t(r.size()); }
};

void Plain(pixels& p, const wz_tone_map_kernel_args& a) {
  gWZRawKernelTable.MapLogTone32(p.r.data(), p.g.data(), p.b.data(), int32_t(p.n()), p.mask.data(), int32_t(p.n()), 1,
                                 p.n(), a);
}

void Masked(pixels& p, const wz_tone_map_kernel_args& a, const float* local = nullptr) {
  gWZRawKernelTable.MapLogToneMasked32(p.r.data(), p.g.data(), p.b.data(), int32_t(p.n()), p.mask.data(),
                                       int32_t(p.n()), local, int32_t(p.n()), nullptr, 0, nullptr, 0, 1, p.n(), a);
}

}  // namespace

// Nothing to do leaves every pixel; a brightening leaves luminance 1.0 and
// above, a darkening the floor; with the tone-map-only flag the picture is
// its new luminance in grey.
TEST(ToneMapKernels, FixedPoints) {
  pixels p;
  p.Add(0.2f, 0.1f, 0.05f, 1.5f);
  p.Add(1.0f, 1.0f, 1.0f, 2.0f);
  p.Add(1.5f, 2.0f, 1.2f, 3.0f);
  p.Add(0.0f, 0.0f, 0.0f, -3.0f);
  const pixels in = p;
  Plain(p, Args(0, 0, 0));
  for (uint32_t i = 0; i < p.n(); ++i) EXPECT_NEAR(p.g[i], in.g[i], 2e-6f * std::max(1.0f, in.g[i])) << i;

  pixels bright = in;
  Plain(bright, Args(1.0f, 0, 0));
  EXPECT_GT(bright.g[0], 1.5f * in.g[0]);  // lifted by its mask
  for (uint32_t i : {1u, 2u}) EXPECT_NEAR(bright.g[i], in.g[i], 1e-6f * in.g[i]) << i;
  pixels dark = in;
  Plain(dark, Args(0, -1.0f, 0));
  EXPECT_EQ(dark.g[3], 0.0f);

  pixels grey = in;
  wz_tone_map_kernel_args a = Args(0, 0, 0);
  a.toneMapOnly = true;
  Masked(grey, a);
  for (uint32_t i = 0; i < grey.n(); ++i) {
    const float y = std::min(0.3f * in.r[i] + 0.59f * in.g[i] + 0.11f * in.b[i], 1.0f);
    EXPECT_NEAR(grey.r[i], y, 1e-6f) << i;
    EXPECT_EQ(grey.g[i], grey.r[i]);
    EXPECT_EQ(grey.b[i], grey.r[i]);
  }
}

// Without local planes the masked kernel, given the plain clarity and the
// unscaled amount, computes what the plain kernel computes from the
// balanced clarity and global amount, except that it writes no channel
// below 0.
TEST(ToneMapKernels, BothKernelsAgreeWithoutLocalPlanes) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> value(-0.1f, 1.4f), m(-3.0f, 3.0f);
  pixels p;
  for (int i = 0; i < 400; ++i) p.Add(value(rng), value(rng), value(rng), m(rng));
  for (const auto& [s, h, clarity] : {std::tuple{0.4f, -0.7f, 0.5f}, {-0.5f, 0.3f, 1.0f}, {0.0f, 0.0f, 0.8f}}) {
    wz_tone_map_kernel_args masked = Args(s, h, clarity);
    wz_tone_map_kernel_args plain = masked;
    plain.clarity = clarity * std::clamp(2.0f - (s - h) * 0.5f, 1.0f, 2.0f);
    plain.amount = (s + h) / std::max({std::fabs(s), std::fabs(h), plain.flareEpsilon}) * masked.amount;
    pixels a = p, b = p;
    Plain(a, plain);
    Masked(b, masked);
    uint32_t negative = 0;
    for (uint32_t i = 0; i < p.n(); ++i)
      for (auto [x, y] : {std::pair{a.r[i], b.r[i]}, {a.g[i], b.g[i]}, {a.b[i], b.b[i]}}) {
        if (x < 0.0f) {
          ++negative;
          ASSERT_EQ(y, 0.0f);
        } else {
          ASSERT_EQ(x, y) << i;
        }
      }
    EXPECT_GT(negative, 0u);  // the plain kernel keeps the sign
  }
  // A local shadow amount of +1 stop adds 2 x 0.5 to s.
  pixels a = p, b = p;
  Plain(a, [] {
    wz_tone_map_kernel_args x = Args(1.0f, 0, 0);
    x.amount = 0.3f;
    return x;
  }());
  const std::vector<float> one(p.n(), 1.0f);
  Masked(b, Args(0, 0, 0), one.data());
  for (uint32_t i = 0; i < p.n(); ++i) {
    if (a.g[i] < 0.0f) continue;
    ASSERT_NEAR(a.g[i], b.g[i], 1e-6f * std::max(1.0f, std::fabs(a.g[i]))) << i;
  }
}

// A flat guide gives the spatially weighted mean; across a step of the
// guide the far side's mask barely counts.
TEST(ToneMapKernels, EdgeAwareUpsample) {
  float weights[32 * 4];
  for (int ph = 0; ph < 32; ++ph)
    for (int k = 0; k < 4; ++k) weights[ph * 4 + k] = 0.25f;
  std::vector<float> mask(36), guide(36, 0.0f);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) mask[r * 6 + c] = c < 3 ? 1.0f : 3.0f;
  const float rowPos[1] = {2.5f}, colPos[2] = {1.6f, 3.4f};
  const float full[2] = {0.0f, 0.0f};
  float out[2] = {};
  gWZRawKernelTable.UpsampleEdgeAware32(mask.data(), guide.data(), 6, full, 2, out, 2, 1, 2, rowPos, colPos, weights,
                                        0.18f);
  EXPECT_FLOAT_EQ(out[0], 0.25f * 3 + 0.75f * 1);  // columns 0..3
  EXPECT_FLOAT_EQ(out[1], 0.75f * 3 + 0.25f * 1);  // columns 2..5
  for (int r = 0; r < 6; ++r)
    for (int c = 3; c < 6; ++c) guide[r * 6 + c] = 6.0f;  // the bright side
  gWZRawKernelTable.UpsampleEdgeAware32(mask.data(), guide.data(), 6, full, 2, out, 2, 1, 2, rowPos, colPos, weights,
                                        0.0f);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);  // only the dark side matches the pixel
}
