/*
 * Pins down the exact results of the table lookup, sign flip, pinning and sample conversion
 * kernels, all fetched through K(). Where the input has 8 or 16 bits the tests run through every
 * value, with the array index doubling as the input; float inputs come from tables of edge cases
 * such as NaN, infinities and the neighbours of 1. Signed 16-bit samples are the unsigned ones
 * minus 32768 throughout, so both forms are checked against the same numbers. GuardedArea
 * surrounds a small area with a known pattern to show that a kernel keeps to its rows, columns and
 * planes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

namespace reference_kernels_test {

namespace {

const wz_raw_kernel_table& K() { return wz_raw_kernel_table_saved(); }

std::vector<uint16_t> Every16() {
  std::vector<uint16_t> v(65536);
  for (uint32_t i = 0; i < 65536; ++i) v[i] = uint16_t(i);
  return v;
}

// Multiplying by an odd number and keeping the low 16 bits maps the 65536 indices to 65536
// different values, so a lookup at a wrong index cannot give the right result by chance.
std::vector<uint16_t> ScrambledTable() {
  std::vector<uint16_t> t(65536);
  for (uint32_t i = 0; i < 65536; ++i) t[i] = uint16_t(i * 40503u + 12345u);
  return t;
}

TEST(RawReferenceKernels, MapRowsThroughATable) {
  const std::vector<uint16_t> table = ScrambledTable();
  std::vector<uint16_t> src = Every16(), dst(65536);
  K().MapRow16(src.data(), dst.data(), 65536, table.data());
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(dst[i], table[i]) << i;
  K().MapRow16(src.data(), src.data(), 65536, table.data());  // in place
  EXPECT_EQ(src, dst);

  std::vector<int16_t> s16(65536), d16(65536);
  // A signed sample s selects entry s + 32768, and the entry is stored minus 32768. Sample -32768
  // thus reads entry 0, which is 12345, and becomes -20423.
  for (uint32_t i = 0; i < 65536; ++i) s16[i] = int16_t(int32_t(i) - 32768);
  K().MapRowS16(s16.data(), d16.data(), 65536, table.data());
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(d16[i], int32_t(table[i]) - 32768) << i;
}

// A buffer of guard bytes with a 3 x 5 x 2 area inside, starting 3 samples
// past a 16-byte boundary: nothing outside the area may change.
template <typename T>
struct GuardedArea {
  static constexpr uint32_t rows = 3, cols = 5, planes = 2;
  // Sample (r, p, c) lies at 11 + 40 r + 16 p + c. The last one is at 11 + 80 + 16 + 4 = 111,
  // which leaves guard samples after the area as well as before it and in the gaps.
  static constexpr int32_t planeStep = 16, rowStep = 40, start = 11;
  alignas(16) T data[160];
  GuardedArea() { std::memset(data, 0xA5, sizeof data); }
  T* area() { return data + start; }
  bool Inside(size_t i) const {
    const long o = long(i) - start;
    // Division truncates towards zero, so without this test an offset of -5 would give row 0,
    // plane 0 and column -5, and would count as inside.
    if (o < 0) return false;
    // Undoes the layout step by step: index 70 has offset 59, which is row 1 with 19 left, hence
    // plane 1, column 3, inside the area.
    const long r = o / rowStep, rest = o % rowStep, p = rest / planeStep, c = rest % planeStep;
    return r < long(rows) && p < long(planes) && c < long(cols);
  }
};

TEST(RawReferenceKernels, FlipAndPinTouchOnlyTheRequestedSamples) {
  GuardedArea<uint16_t> a;
  K().FlipSignArea16(a.area(), a.rows, a.cols, a.planes, a.rowStep, a.planeStep);
  // Only the top bit changes, so the guard pattern 0xA5A5 becomes 0x25A5 within the area.
  for (size_t i = 0; i < 160; ++i) EXPECT_EQ(a.data[i], a.Inside(i) ? 0x25A5 : 0xA5A5) << i;

  GuardedArea<float> f;
  // Guards are compared as bits. Read as a float the pattern is a tiny negative number, which
  // pinning would turn into 0, so a stray write shows up.
  uint32_t guard;
  std::memcpy(&guard, f.data, 4);
  for (size_t i = 0; i < 160; ++i)
    if (f.Inside(i)) f.data[i] = 2.0f;
  K().PinArea32(f.area(), f.rows, f.cols, f.planes, f.rowStep, f.planeStep);
  for (size_t i = 0; i < 160; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &f.data[i], 4);
    if (f.Inside(i))
      EXPECT_EQ(f.data[i], 1.0f) << i;
    else
      EXPECT_EQ(bits, guard) << i;
  }

  std::vector<uint16_t> all = Every16();
  // A single row of a single plane needs no steps, so both are 0; the one-row calls further down
  // do the same.
  K().FlipSignArea16(all.data(), 1, 65536, 1, 0, 0);
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(all[i], uint16_t(i ^ 0x8000)) << i;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kDenormal = std::numeric_limits<float>::denorm_min();
// The floats next to 1 on either side show that pinning and saturation act exactly at 1 and not a
// little before it.
const float kBelowOne = std::nextafter(1.0f, 0.0f);
const float kAboveOne = std::nextafter(1.0f, 2.0f);

TEST(RawReferenceKernels, PinTable) {
  struct {
    float in, out;
  } cases[] = {{-0.0f, 0.0f},  {0.0f, 0.0f},           {kNaN, 0.0f},       {-kNaN, 0.0f},          {-kInf, 0.0f},
               {kInf, 1.0f},   {1.5f, 1.0f},           {kAboveOne, 1.0f},  {kBelowOne, kBelowOne}, {1.0f, 1.0f},
               {0.25f, 0.25f}, {kDenormal, kDenormal}, {-kDenormal, 0.0f}, {-0.75f, 0.0f}};
  for (const auto& c : cases) {
    float v = c.in;
    K().PinArea32(&v, 1, 1, 1, 0, 0);
    EXPECT_EQ(v, c.out) << c.in;
    // -0.0f compares equal to 0.0f, so the value check alone would let a negative zero through.
    EXPECT_FALSE(std::signbit(v)) << c.in;
  }
}

TEST(RawReferenceKernels, EightAndSixteenBitConversionsOverEveryInput) {
  std::vector<uint8_t> b(256), b2(65536);
  for (int i = 0; i < 256; ++i) b[i] = uint8_t(i);
  std::vector<int16_t> s(256);
  std::vector<uint16_t> u(256);
  K().ConvertArea8ToS16(b.data(), s.data(), 1, 256, 1, 0, 0, 0, 0);
  K().ConvertArea8To16(b.data(), u.data(), 1, 256, 1, 0, 0, 0, 0);
  for (int i = 0; i < 256; ++i) {
    // Widening repeats the byte in both halves, so 255 reaches 65535 exactly and 1 becomes 257.
    EXPECT_EQ(u[i], i * 257);
    EXPECT_EQ(s[i], i * 257 - 32768);
  }

  std::vector<uint16_t> all = Every16();
  std::vector<int16_t> signedAll(65536);
  for (uint32_t i = 0; i < 65536; ++i) signedAll[i] = int16_t(int32_t(i) - 32768);
  K().ConvertArea16To8(all.data(), b2.data(), 1, 65536, 1, 0, 0, 0, 0);
  // Plain narrowing keeps the high byte and does not round: 255 gives 0 and 511 gives 1.
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(b2[i], i >> 8) << i;
  K().ConvertAreaS16To8(signedAll.data(), b2.data(), 1, 65536, 1, 0, 0, 0, 0);
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(b2[i], i >> 8) << i;

  // Dither: (v * 255 + n) >> 16 with n from a 128 x 128 pattern at the
  // area's image position, wrapping at 128.
  std::vector<uint16_t> pattern(128 * 128);
  for (uint32_t i = 0; i < pattern.size(); ++i) pattern[i] = uint16_t(i * 2654435761u >> 16);
  // The start position makes the pattern wrap inside the area in both directions, at row 28 and at
  // column 58. Mask 127 in the calls stands for the pattern size of 128 less one.
  const uint32_t rows = 512, cols = 128, top = 100, left = 70;  // rows x cols = 65536
  K().DitherArea16To8(all.data(), b2.data(), rows, cols, 1, cols, cols, 0, 0, pattern.data(), 127, top, left);
  std::vector<uint8_t> fromSigned(65536);
  K().DitherAreaS16To8(signedAll.data(), fromSigned.data(), rows, cols, 1, cols, cols, 0, 0, pattern.data(), 127, top,
                       left);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const uint32_t v = r * cols + c;
      const uint64_t n = pattern[((top + r) % 128) * 128 + (left + c) % 128];
      // Value 128 gives 32640 + n, so it becomes 1 when n is at least 32896 and 0 otherwise. The
      // ends do not move: 0 stays 0, and 65535 with the largest n gives 16776960 >> 16 = 255.
      ASSERT_EQ(b2[v], (uint64_t(v) * 255 + n) >> 16) << v;
      ASSERT_EQ(fromSigned[v], b2[v]) << v;
    }
}

TEST(RawReferenceKernels, WideningToFloatOverEveryInput) {
  std::vector<uint16_t> all = Every16();
  std::vector<int16_t> signedAll(65536);
  for (uint32_t i = 0; i < 65536; ++i) signedAll[i] = int16_t(int32_t(i) - 32768);
  std::vector<float> f(65536), fs(65536);
  K().ConvertArea16To32(all.data(), f.data(), 1, 65536, 1, 0, 0, 0, 0, 65535);
  K().ConvertAreaS16To32(signedAll.data(), fs.data(), 1, 65536, 1, 0, 0, 0, 0, 65535);
  const float k = float(1.0 / 65535.0);
  for (uint32_t i = 0; i < 65536; ++i) {
    // A 16-bit integer times a 24-bit float significand needs at most 40 bits, which a double
    // holds exactly. The kernel must therefore match bit for bit.
    ASSERT_EQ(f[i], float(double(i) * double(k))) << i;  // one rounding of an exact product
    ASSERT_EQ(fs[i], f[i]) << i;
    ASSERT_NEAR(f[i], i / 65535.0, 1.2e-7 * (i / 65535.0)) << i;
  }
  EXPECT_EQ(fs[0], 0.0f);
  EXPECT_EQ(fs[65535], 1.0f);
  std::vector<uint8_t> b(256);
  for (int i = 0; i < 256; ++i) b[i] = uint8_t(i);
  std::vector<float> f8(256);
  K().ConvertArea8To32(b.data(), f8.data(), 1, 256, 1, 0, 0, 0, 0, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f8[i], float(i) * float(1.0 / 255.0)) << i;
  EXPECT_EQ(f8[255], 1.0f);
}

TEST(RawReferenceKernels, NarrowingRoundsHalvesUpAndSaturates) {
  // Every 16-bit value survives the trip to float and back.
  std::vector<uint16_t> all = Every16(), back(65536);
  std::vector<float> f(65536);
  K().ConvertArea16To32(all.data(), f.data(), 1, 65536, 1, 0, 0, 0, 0, 65535);
  K().ConvertArea32To16(f.data(), back.data(), 1, 65536, 1, 0, 0, 0, 0, 65535);
  EXPECT_EQ(back, all);
  std::vector<int16_t> backSigned(65536);
  K().ConvertArea32ToS16(f.data(), backSigned.data(), 1, 65536, 1, 0, 0, 0, 0, 65535);
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(backSigned[i], int32_t(i) - 32768) << i;

  struct Case {
    float in;
    // max is the output value for 1.0 and also picks the kernel, 8-bit for 255 and 16-bit
    // otherwise. Halves go up: 0.5 * 255 = 127.5 gives 128, and 0.25 * 2 = 0.5 gives 1. NaN gives
    // 0, and 1e30 has to saturate although its scaled value fits no integer type.
    uint32_t max, out;
  } cases[] = {
      {0.0f, 65535, 0},          {-0.0f, 65535, 0},         {kDenormal, 65535, 0},
      {-kDenormal, 65535, 0},    {kNaN, 65535, 0},          {-kNaN, 65535, 0},
      {kInf, 65535, 65535},      {-kInf, 65535, 0},         {1.0f, 65535, 65535},
      {kAboveOne, 65535, 65535}, {kBelowOne, 65535, 65535}, {1.5f, 65535, 65535},
      {-0.25f, 65535, 0},        {0.5f, 255, 128},          {0.25f, 2, 1},
      {kBelowOne, 255, 255},     {kAboveOne, 255, 255},     {kNaN, 255, 0},
      {kInf, 255, 255},          {1e30f, 255, 255},         {-1e30f, 255, 0},
      {0.5f / 255, 255, 1},      {0.49f / 255, 255, 0},
  };
  for (const Case& c : cases) {
    if (c.max == 255) {
      // No case expects 77, so an output that was never written fails the comparison.
      uint8_t d = 77;
      K().ConvertArea32To8(&c.in, &d, 1, 1, 1, 0, 0, 0, 0, c.max);
      EXPECT_EQ(d, c.out) << c.in;
    } else {
      uint16_t d = 77;
      int16_t ds = 77;
      K().ConvertArea32To16(&c.in, &d, 1, 1, 1, 0, 0, 0, 0, c.max);
      K().ConvertArea32ToS16(&c.in, &ds, 1, 1, 1, 0, 0, 0, 0, c.max);
      EXPECT_EQ(d, c.out) << c.in << " / " << c.max;
      // The signed kernel also runs for max 2, but its result is compared only at full range,
      // where 0 maps to -32768 and 65535 to 32767.
      if (c.max == 65535) {
        EXPECT_EQ(ds, int32_t(c.out) - 32768) << c.in;
      }
    }
  }
}

TEST(RawReferenceKernels, DitheredNarrowingFromFloat) {
  struct Case {
    float in;
    // n is a dither offset in 1/65536 of an output step, added before the fraction is dropped: 0.5
    // * 255 + 0.5 = 128. With n = 0 the value just below 1 falls to 254, where the undithered
    // kernel rounds it to 255. At 1.0 the largest n must not carry past the maximum.
    uint16_t n;
    uint32_t out8, out16;
  } cases[] = {
      {0.0f, 0, 0, 0},
      {0.0f, 65535, 0, 0},
      {kNaN, 65535, 0, 0},
      {-kInf, 0, 0, 0},
      {kInf, 0, 255, 65535},
      {1.0f, 0, 255, 65535},
      {1.0f, 65535, 255, 65535},
      {kAboveOne, 65535, 255, 65535},
      {kBelowOne, 0, 254, 65534},
      {-0.0f, 65535, 0, 0},
      {kDenormal, 65535, 0, 0},
      {0.5f, 32768, 128, 32768},
      {-0.5f, 65535, 0, 0},
      {2.0f / 255, 0, 2, 514},
  };
  for (const Case& c : cases) {
    uint8_t d8 = 77;
    uint16_t d16 = 77;
    // The pattern is the single entry c.n; mask 0 maps every position to it.
    K().DitherArea32To8(&c.in, &d8, 1, 1, 1, 0, 0, 0, 0, &c.n, 0, 0, 0);
    K().DitherArea32To16(&c.in, &d16, 1, 1, 1, 0, 0, 0, 0, &c.n, 0, 0, 0);
    EXPECT_EQ(d8, c.out8) << c.in << " " << c.n;
    EXPECT_EQ(d16, c.out16) << c.in << " " << c.n;
  }
}

TEST(RawReferenceKernels, ConversionsTouchOnlyTheArea) {
  GuardedArea<uint8_t> b8;
  GuardedArea<uint16_t> b16;
  GuardedArea<float> f;
  // The source is 0.5 outside the area too, so a conversion that runs past the area writes 32768
  // over the guards of out16.
  for (size_t i = 0; i < 160; ++i) f.data[i] = 0.5f;
  GuardedArea<uint16_t> out16;
  // Each conversion reads the area the one before it wrote: 0.5 becomes 32768 (32767.5 rounded
  // up), then its high byte 128, then 128 * 257 = 32896.
  K().ConvertArea32To16(f.area(), out16.area(), f.rows, f.cols, f.planes, f.rowStep, out16.rowStep, f.planeStep,
                        out16.planeStep, 65535);
  K().ConvertArea16To8(out16.area(), b8.area(), f.rows, f.cols, f.planes, out16.rowStep, b8.rowStep, out16.planeStep,
                       b8.planeStep);
  K().ConvertArea8To16(b8.area(), b16.area(), f.rows, f.cols, f.planes, b8.rowStep, b16.rowStep, b8.planeStep,
                       b16.planeStep);
  for (size_t i = 0; i < 160; ++i) {
    EXPECT_EQ(out16.data[i], out16.Inside(i) ? 32768 : 0xA5A5) << i;
    EXPECT_EQ(b8.data[i], b8.Inside(i) ? 128 : 0xA5) << i;
    EXPECT_EQ(b16.data[i], b16.Inside(i) ? 128 * 257 : 0xA5A5) << i;
  }
}

}  // namespace

}  // namespace reference_kernels_test
