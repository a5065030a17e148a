#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "raw/stages/wz_stage_rgb_tone.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace rgb_tone_stage_test {

using namespace raw_stages_test;

namespace {

const dng_int_rect kArea(0, 0, 41, 67);
constexpr size_t kPlaneSize = 41 * 67;

class Invert : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return 1.0 - x; }
};

class Contrast : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return x * x * (3.0 - 2.0 * x); }
};

// Random pixels, with every eighth grey and every eighth with two equal channels.
std::vector<uint16> RandomPixels() {
  std::mt19937 random(73);
  std::vector<uint16> v(kPlaneSize * 3);
  for (size_t i = 0; i < kPlaneSize; ++i) {
    for (size_t p = 0; p < 3; ++p) v[p * kPlaneSize + i] = uint16(random());
    if (i % 8 == 0) v[kPlaneSize + i] = v[2 * kPlaneSize + i] = v[i];
    if (i % 8 == 1) v[2 * kPlaneSize + i] = v[i];
  }
  return v;
}

}  // namespace

// 16-bit and float tiles agree within one step for rising, falling and
// steep curves; grey pixels stay grey and equal channels stay equal.
TEST(RGBToneStage, SixteenBitAndFloatAgree) {
  const std::vector<uint16> pixels = RandomPixels();
  std::vector<real32> floats(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) floats[i] = pixels[i] / 65535.0f;
  const auto src16 = MakeImage(kArea, 3, ttShort, pixels);
  const auto src32 = MakeImage(kArea, 3, ttFloat, floats);
  const Invert invert;
  const Contrast contrast;
  for (const dng_1d_function* curve :
       {static_cast<const dng_1d_function*>(&contrast), static_cast<const dng_1d_function*>(&invert),
        &dng_space_sRGB::Get().GammaFunction()}) {
    const auto append = [&](dng_host& host, wz_pipe& pipe) { AppendStage_RGBTone(host, pipe, *curve, false); };
    const std::vector<uint16> out16 = ReadImage<uint16>(*RunPipe(*src16, 3, wz_buffer_16, append));
    const std::vector<real32> out32 = ReadImage<real32>(*RunPipe(*src32, 3, wz_buffer_32, append));
    real64 worst = 0.0;
    for (size_t i = 0; i < out16.size(); ++i) worst = std::max(worst, std::fabs(out32[i] * 65535.0 - out16[i]));
    EXPECT_LE(worst, 1.0);
    for (size_t i = 0; i < kPlaneSize; i += 8) {
      EXPECT_EQ(out16[i], out16[kPlaneSize + i]);
      EXPECT_EQ(out16[i], out16[2 * kPlaneSize + i]);
      EXPECT_EQ(out32[i], out32[kPlaneSize + i]);
      EXPECT_EQ(out32[i], out32[2 * kPlaneSize + i]);
      EXPECT_EQ(out16[i + 1], out16[2 * kPlaneSize + i + 1]);
    }
  }
}

// The middle channel keeps its relative place between the outer two, which
// follow the curve.
TEST(RGBToneStage, KeepsHue) {
  const auto src =
      MakeImage(dng_int_rect(0, 0, 1, 2), 3, ttFloat, std::vector<real32>{0.2f, 0.9f, 0.5f, 0.1f, 0.8f, 0.3f});
  const Contrast curve;
  const auto out = ReadImage<real32>(*RunPipe(
      *src, 3, wz_buffer_32, [&](dng_host& host, wz_pipe& pipe) { AppendStage_RGBTone(host, pipe, curve, false); }));
  // Pixel 0: r 0.2, g 0.5, b 0.8; pixel 1: r 0.9, g 0.1, b 0.3.
  const real64 lo0 = curve.Evaluate(0.2), hi0 = curve.Evaluate(0.8);
  EXPECT_NEAR(out[0], lo0, 1e-4);
  EXPECT_NEAR(out[4], hi0, 1e-4);
  EXPECT_NEAR(out[2], lo0 + (hi0 - lo0) * 0.5, 1e-4);
  const real64 lo1 = curve.Evaluate(0.1), hi1 = curve.Evaluate(0.9);
  EXPECT_NEAR(out[5], lo1 + (hi1 - lo1) * 0.25, 1e-4);
}

}  // namespace rgb_tone_stage_test
