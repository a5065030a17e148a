/*
 * Checks the conversions between packed pixels and float chunks, chosen by the code in a record.
 * The helpers Unpack and Pack build such a record and call the library. One test sends the words 0
 * to 32768 through pairs of opposite codes and expects identical bytes. The others pin single
 * results at the range ends, for NaN, for filler words and for the floats beyond a pixel's
 * colours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

// Sets only the code, so it suits codes that need no lookup tables; the table test below fills its
// own record.
void Unpack(uint32_t code, const void* src, float* dst, uint32_t count, uint32_t stride) {
  ZelvUnpackRecord r;
  r.code = code;
  ZelvUnpackForSteps(src, dst, count, stride, &r);
}

// The destination comes before the source here, the reverse of Unpack.
void Pack(uint32_t code, void* dst, const float* src, uint32_t count, uint32_t stride) {
  ZelvPackRecord r;
  r.code = code;
  ZelvPackFromSteps(dst, src, count, stride, &r);
}

}  // namespace

TEST(UnpackPack, Every15BitWordRoundTripsThroughEachTwinCode) {
  // Twin codes: (unpack, pack, words per pixel, colour words, first colour word).
  struct Twin {
    uint32_t unpack, pack, words, colours, first;
  } twins[] = {{38, 65, 1, 1, 0}, {39, 66, 2, 2, 0}, {40, 67, 4, 3, 1},  {41, 68, 4, 4, 0},
               {53, 80, 4, 4, 0}, {42, 69, 5, 5, 0}, {52, 79, 15, 15, 0}};
  constexpr uint32_t kWords = 32769;
  for (const Twin& t : twins) {
    // Rounds up so that the last words are covered: 4 colours need 8193 pixels, whose 32772
    // samples end by wrapping to 0, 1 and 2.
    const uint32_t pixels = (kWords + t.colours - 1) / t.colours;
    GuardedBuffer src(pixels * t.words * 2), dst(pixels * t.words * 2);
    // Rounds the colour count up to a multiple of 4: 5 becomes 8 and 15 becomes 16.
    const uint32_t stride = (t.colours + 3) & ~3u;
    GuardedBuffer chunk(pixels * stride * 4);
    uint16_t* s = src.as<uint16_t>();
    // Words outside the colours stay 0. The final comparison includes them, so packing must
    // produce a zero filler.
    for (uint32_t i = 0; i < pixels * t.words; ++i) s[i] = 0;
    uint32_t w = 0;
    for (uint32_t p = 0; p < pixels; ++p)
      for (uint32_t c = 0; c < t.colours; ++c) s[p * t.words + t.first + c] = uint16_t(w++ % kWords);
    Unpack(t.unpack, s, chunk.as<float>(), pixels, stride);
    Pack(t.pack, dst.data(), chunk.as<float>(), pixels, stride);
    EXPECT_EQ(std::memcmp(src.data(), dst.data(), src.size()), 0) << t.unpack;
  }
}

TEST(UnpackPack, ConversionRulesAtTheirEdges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.99998 * 32768 is about 32767.3 and gives 32767; the negative value and NaN both give 0.
  float px[4] = {1.0f, 0.99998f, -0.2f, nan};
  uint16_t out[4];
  Pack(68, out, px, 1, 4);
  EXPECT_EQ(out[0], 32768);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
  float two[4] = {2.0f, 0.0f, 1.0f, 0.5f};
  // Code 80 complements after clamping: 2.0 counts as 1.0 and packs to 0, while 0.0 packs to
  // 32768.
  Pack(80, out, two, 1, 4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 32768);
  Pack(87, out, two, 1, 4);
  EXPECT_EQ(out[3], 32768);  // q16 of 0.5
  float lab[4] = {0.0f, 1.0f, 0.5f, 0.0f};
  Pack(88, out, lab, 1, 4);
  EXPECT_EQ(out[1], 65535);
  // The middle of the range is 32896 = 128 * 257, not 32768; code 64 below maps it back to exactly
  // 0.5.
  EXPECT_EQ(out[2], 32896);
  float xyz[4] = {1.0f, 1.5f, 0.0f, 0.0f}, fo[4];
  Pack(84, fo, xyz, 1, 4);
  EXPECT_EQ(fo[0], 0.0f);
  // The scale is 65535 / 32768, so 1.0 becomes 1.99996948 and 1.5 becomes 2.99995422, after a
  // leading filler of 0.
  EXPECT_EQ(fo[1], 1.999969482421875f);
  EXPECT_EQ(fo[2], 2.9999542236328125f);

  uint16_t w[4] = {9999, 0, 16384, 32768};
  float f[4] = {7, 7, 7, 7};
  Unpack(40, w, f, 1, 4);
  // Word 0 is filler, so 9999 must not appear; the colours move down one place and the fourth
  // float is cleared from 7 to 0.
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.5f);
  EXPECT_EQ(f[2], 1.0f);
  EXPECT_EQ(f[3], 0.0f);
  uint16_t big[4] = {40000, 40000, 0, 32768};
  Unpack(53, big, f, 1, 4);
  // 40000 is clamped to 32768 before the complement, which gives 0 and not a negative value.
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[2], 1.0f);
  EXPECT_EQ(f[3], 0.0f);
  float fx[4] = {0.0f, 2.5f, -1.0f, nan};
  Unpack(57, fx, f, 1, 4);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
  uint16_t l[4] = {0, 32896, 32896, 0};
  Unpack(64, l, f, 1, 4);
  EXPECT_EQ(f[1], 0.5f);
  EXPECT_EQ(f[2], 0.5f);
}

TEST(UnpackPack, NarrowKernelsClearOnlyOffStride4) {
  uint16_t w[2] = {32768, 16384};
  float chunk[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  Unpack(39, w, chunk, 1, 4);
  EXPECT_EQ(chunk[0], 1.0f);
  EXPECT_EQ(chunk[1], 0.5f);
  // At stride 4 the floats after the two colours keep their old content, so callers cannot count
  // on zeros there.
  EXPECT_EQ(chunk[2], 9.0f);
  Unpack(39, w, chunk, 1, 8);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(chunk[i], 0.0f);
  // 8-bit tables.
  float t0[256], t1[256];
  for (int i = 0; i < 256; ++i) t0[i] = float(i), t1[i] = float(-i);
  ZelvUnpackRecord r;
  r.code = 24;
  r.tables[0] = t0;
  r.tables[1] = t1;
  uint8_t b[2] = {3, 200};
  ZelvUnpackForSteps(b, chunk, 1, 4, &r);
  EXPECT_EQ(chunk[0], 3.0f);
  EXPECT_EQ(chunk[1], -200.0f);
}
