/*
 * Checks the 16-bit and 24-bit float formats bit by bit, then the task that limits a whole image
 * to one of them. That task multiplies each sample by a scale and passes it through the narrow
 * format and back, so its results follow from the conversions tested first. Bit patterns are
 * compared in many places because ordinary float comparison cannot tell -0 from 0 or match a NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dng/foundation/dng_float_depth.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_simple_image.h"

namespace {

uint32 Bits(float v) {
  uint32 b;
  std::memcpy(&b, &v, 4);
  return b;
}

float Float(uint32 b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

// Runs the image task on a single pixel, so one value can be followed through scaling and
// rounding.
float Limit(float v, uint32 depth, float scale = 1.0f) {
  dng_host host;
  dng_simple_image src(dng_int_rect(0, 0, 1, 1), 1, ttFloat, host.Allocator());
  dng_simple_image dst(dng_int_rect(0, 0, 1, 1), 1, ttFloat, host.Allocator());
  *static_cast<float*>(src.Buffer().fData) = v;
  dng_limit_float_depth(host, src, dst, depth, scale);
  return *static_cast<const float*>(dst.Buffer().fData);
}

}  // namespace

TEST(FloatDepthTest, HalfConversions) {
  const struct {
    float in;
    // Edges of the format: 65504 is the largest finite half and 65520, midway to the next step,
    // becomes infinity. The smallest half is 2^-24, about 5.96e-8, so 3.0e-8 is just over half of
    // it and rounds up, while 2.9e-8 becomes 0.
    uint16 half;
  } toHalf[] = {{1.0f, 0x3C00},     {-2.0f, 0xC000},    {65504.0f, 0x7BFF}, {65520.0f, 0x7C00},
                {5.96e-8f, 0x0001}, {3.0e-8f, 0x0001},  {2.9e-8f, 0x0000},  {1e-9f, 0x0000},
                {-0.0f, 0x8000},    {INFINITY, 0x7C00}, {-1e10f, 0xFC00},   {6.1035156e-05f, 0x0400}};
  for (const auto& c : toHalf) EXPECT_EQ(dng_float_to_half(Bits(c.in)), c.half) << c.in;
  EXPECT_EQ(dng_float_to_half(0x7FC00000u), 0x7E00);  // a NaN stays a NaN
  // Reading back is not symmetric: a stored infinity returns as the largest finite value and a NaN
  // as 0.
  EXPECT_EQ(Float(dng_half_to_float(0x7C00)), 65504.0f);
  EXPECT_EQ(Float(dng_half_to_float(0xFC00)), -65504.0f);
  EXPECT_EQ(dng_half_to_float(0x7E00), 0u);
  EXPECT_EQ(dng_half_to_float(0x8000), 0x80000000u);
  EXPECT_EQ(Float(dng_half_to_float(0x0001)), std::ldexp(1.0f, -24));
  // Every finite half survives the round trip.
  for (uint32 h = 0; h < 0x10000; ++h) {
    // The top exponent holds infinities and NaNs, which do not come back: 0x7C00 reads as 65504,
    // which is stored as 0x7BFF.
    if ((h & 0x7C00) == 0x7C00) continue;
    ASSERT_EQ(dng_float_to_half(dng_half_to_float(uint16(h))), h) << std::hex << h;
  }
}

TEST(FloatDepthTest, Fp24Conversions) {
  uint8 b[3];
  const struct {
    float in;
    // Sign and 7-bit exponent with bias 63, then 16 mantissa bits, high byte first. For -2.5 =
    // -1.25 * 2^1 the exponent is 64, giving 0xC0 with the sign, and 0.25 * 65536 = 0x4000.
    uint8 b0, b1, b2;
  } cases[] = {{1.0f, 0x3F, 0x00, 0x00},
               {-2.5f, 0xC0, 0x40, 0x00},
               {std::ldexp(1.0f, 64), 0x7F, 0x00, 0x00},
               {std::ldexp(1.0f, 65), 0x7F, 0xFF, 0xFF},
               {std::ldexp(1.0f, -63), 0x00, 0x80, 0x00},
               {std::ldexp(1.0f, -80), 0x00, 0x00, 0x00},
               {INFINITY, 0x7F, 0x00, 0x00},
               {-INFINITY, 0xFF, 0x00, 0x00}};
  for (const auto& c : cases) {
    dng_float_to_fp24(Bits(c.in), b);
    EXPECT_EQ(b[0], c.b0) << c.in;
    EXPECT_EQ(b[1], c.b1) << c.in;
    EXPECT_EQ(b[2], c.b2) << c.in;
  }
  const uint8 maxBytes[3] = {0x7F, 0, 0};
  // The largest finite value, just below 2^64.
  EXPECT_EQ(dng_fp24_to_float(maxBytes), 0x5F7FFF80u);
  const uint8 nanBytes[3] = {0x7F, 0, 1};
  EXPECT_EQ(dng_fp24_to_float(nanBytes), 0u);
  const uint8 sub[3] = {0x00, 0x80, 0x00};
  EXPECT_EQ(Float(dng_fp24_to_float(sub)), std::ldexp(1.0f, -63));
  // Every stored value with a finite exponent survives the round trip.
  for (uint32 e = 0; e < 127; ++e) {
    // Steps of 97 try 676 mantissas per exponent and vary the low bits as well as the high ones.
    for (uint32 m = 0; m < 0x10000; m += 97) {
      const uint8 in[3] = {uint8(e | 0x80), uint8(m >> 8), uint8(m)};
      dng_float_to_fp24(dng_fp24_to_float(in), b);
      ASSERT_TRUE(b[0] == in[0] && b[1] == in[1] && b[2] == in[2]) << e << " " << m;
    }
  }
}

TEST(FloatDepthTest, LimitTask) {
  EXPECT_EQ(Limit(1.0009765625f, 16), 1.0009765625f);
  // This is 1 + 2^-11, midway between two halves; the tie goes away from zero, to 1 + 2^-10.
  EXPECT_EQ(Limit(1.00048828125f, 16), 1.0009765625f);
  EXPECT_EQ(Limit(1.0f + std::ldexp(1.0f, -20), 24), 1.0f);
  EXPECT_EQ(Limit(0.123456789f, 32), 0.123456789f);
  // The scale applies even at 32 bits, where nothing is rounded.
  EXPECT_EQ(Limit(0.25f, 32, 3.0f), 0.75f);
  EXPECT_EQ(Limit(std::ldexp(1.0f, 64), 24), Float(0x5F7FFF80u));
  EXPECT_EQ(Limit(std::ldexp(1.0f, 66), 24), 0.0f);
  // At this exponent a non-zero mantissa reads back as a NaN, hence 0, whereas exactly 2^64 reads
  // back as the largest finite value.
  EXPECT_EQ(Limit(std::ldexp(1.5f, 64), 24), 0.0f);

  // A whole image, limited to 16 bits tile by tile, equals the per-sample conversion.
  dng_host host;
  const dng_int_rect bounds(0, 0, 300, 290);
  dng_simple_image src(bounds, 2, ttFloat, host.Allocator());
  dng_simple_image dst(bounds, 2, ttFloat, host.Allocator());
  float* s = static_cast<float*>(src.Buffer().fData);
  const size_t n = size_t(300) * 290 * 2;
  for (size_t i = 0; i < n; ++i) s[i] = float(i) * 1.0001f / float(n);
  dng_limit_float_depth(host, src, dst, 16, 2.0f);
  const float* d = static_cast<const float*>(dst.Buffer().fData);
  for (size_t i = 0; i < n; ++i) {
    // The scale comes before the rounding; doing it afterwards would double an already rounded
    // value.
    ASSERT_EQ(Bits(d[i]), dng_half_to_float(dng_float_to_half(Bits(2.0f * s[i])))) << i;
  }
}
