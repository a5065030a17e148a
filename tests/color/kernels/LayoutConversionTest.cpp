/*
 * Pixel buffers are converted between layouts named by four-character codes, and the results are
 * checked against integer formulas, hand-worked values or a round trip. Convert forwards to
 * ZelvConvertPixels and supplies a fresh context unless the test passes its own, which the dither
 * tests do to follow the seed. The later tests cover which conversions are accepted or refused and
 * what the layout queries report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvPixelLayouts.h"

namespace {
// The parameter takes exactly four characters plus the terminator, so a tag of another length does
// not compile.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// A plain 64-bit model of the generator: 16807 times a seed near 2^31 overflows 32 bits but fits
// here. The seed must be returned unreduced for zero steps, and zero stays zero.
int32_t ParkMiller(int32_t seed, int steps) {
  int64_t s = seed;
  for (int i = 0; i < steps; ++i) s = (16807 * s) % 2147483647;
  return int32_t(s);
}

bool Convert(const void* src, void* dst, uint32_t n, uint32_t from, uint32_t to, int dither = 0,
             ZelvKernelContext* ctx = nullptr) {
  // A new context for each call keeps one conversion's dither state from reaching the next.
  ZelvKernelContext local;
  return ZelvConvertPixels(src, dst, n, from, to, dither, ctx ? ctx : &local);
}
}  // namespace

TEST(LayoutConversion, RulesHoldOverEveryInput) {
  // 15-bit to 8-bit rounded, 8-bit to 15-bit, and back, over all words.
  GuardedBuffer words(65536 * 2), bytes(65536), back(65536 * 2);
  for (uint32_t v = 0; v < 65536; ++v) words.as<uint16_t>()[v] = uint16_t(v);
  ASSERT_TRUE(Convert(words.data(), bytes.data(), 65536, F("G15K"), F("g8k0")));
  // Adding 16384, half of 32768, rounds to nearest: 16384 becomes (16384 * 255 + 16384) >> 15 =
  // 128. Words above 32768 are clamped first, so they all give 255.
  for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(bytes.data()[v], ((v > 32768 ? 32768 : v) * 255 + 16384) >> 15) << v;
  for (uint32_t v = 0; v < 256; ++v) bytes.data()[v] = uint8_t(v);
  ASSERT_TRUE(Convert(bytes.data(), back.data(), 256, F("g8k0"), F("G15K")));
  // Doubling the byte to 16 bits and halving with rounding maps 255 to (65535 + 1) >> 1 = 32768,
  // the exact full scale.
  for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(back.as<uint16_t>()[v], (v * 257 + 1) >> 1);
  EXPECT_EQ(back.as<uint16_t>()[128], 16448);
  // 16-bit full range and back through 'CS01'.
  GuardedBuffer g15(32769 * 2), cs(32769 * 8), g15b(32769 * 2);
  for (uint32_t v = 0; v <= 32768; ++v) g15.as<uint16_t>()[v] = uint16_t(v);
  ASSERT_TRUE(Convert(g15.data(), cs.data(), 32769, F("G15K"), F("CS01")));
  // Each CS01 pixel takes four words with the grey value in the first. 32768 stretches to 65535,
  // and 1 becomes 1.99997, rounded to 2.
  EXPECT_EQ(cs.as<uint16_t>()[4 * 32768], 65535);
  EXPECT_EQ(cs.as<uint16_t>()[4 * 1], 2);
  ASSERT_TRUE(Convert(cs.data(), g15b.data(), 32769, F("CS01"), F("G15K")));
  EXPECT_EQ(std::memcmp(g15.data(), g15b.data(), g15.size()), 0);
  // Float to 15-bit.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float gf[4] = {-0.5f, nan, 0.0f, 1.5f};
  uint16_t out[4];
  ASSERT_TRUE(Convert(gf, out, 4, F("gfk0"), F("G15K")));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 32768);
  float xyz[4] = {0, 2.5f, nan, 1.0f};
  uint16_t pxyz[4] = {7, 7, 7, 7};
  ASSERT_TRUE(Convert(xyz, pxyz, 1, F("fXYZ"), F("PXYZ")));
  EXPECT_EQ(pxyz[0], 7);  // filler kept
  // 1.0 is stored as 32768, so 2.5 does not fit in 16 bits and saturates.
  EXPECT_EQ(pxyz[1], 65535);
  EXPECT_EQ(pxyz[2], 0);
  EXPECT_EQ(pxyz[3], 32768);
  uint16_t lab[4] = {0, 32768, 32641, 16384}, cs4[4] = {1, 1, 1, 1};
  ASSERT_TRUE(Convert(lab, cs4, 1, F("PLAB"), F("CS04")));
  // The a value 32641 lies (32641 - 16384) / 128 = 127 units above neutral, and (127 + 128) * 257
  // = 65535. Neutral 16384 gives 128 * 257 = 32896. The fourth word keeps its preset 1.
  EXPECT_EQ(cs4[1], 65535);
  EXPECT_EQ(cs4[2], 32896);
  EXPECT_EQ(cs4[3], 1);
  uint16_t cs5[4] = {65280, 0, 0, 0}, plab[4];
  ASSERT_TRUE(Convert(cs5, plab, 1, F("CS05"), F("PLAB")));
  // In CS05, L reaches full scale at 65280 rather than 65535.
  EXPECT_EQ(plab[1], 32768);
  // 'G15K' to 'PRGB' copies words above 32768, 'G15K' to 'prgb' clamps them.
  uint16_t g = 40000, prgb15[4];
  uint8_t prgb8[4];
  ASSERT_TRUE(Convert(&g, prgb15, 1, F("G15K"), F("PRGB")));
  EXPECT_EQ(prgb15[1], 40000);
  ASSERT_TRUE(Convert(&g, prgb8, 1, F("G15K"), F("prgb")));
  EXPECT_EQ(prgb8[1], 255);
  EXPECT_EQ(prgb8[0], 0);
}

TEST(LayoutConversion, DitherFollowsParkMillerPerCallContext) {
  GuardedBuffer src(1000 * 2), a(1000), b(1000);
  for (int i = 0; i < 1000; ++i) src.as<uint16_t>()[i] = uint16_t(i * 32);
  ZelvKernelContext c1, c2;
  c1.ditherSeed = c2.ditherSeed = 12345;
  ASSERT_TRUE(Convert(src.data(), a.data(), 1000, F("G15K"), F("g8k0"), 1, &c1));
  // Dither 7 must act just like dither 1: any difference in bytes from the same seed fails the
  // test.
  ASSERT_TRUE(Convert(src.data(), b.data(), 1000, F("G15K"), F("g8k0"), 7, &c2));
  EXPECT_EQ(std::memcmp(a.data(), b.data(), 1000), 0);
  // Grey uses one generator step per pixel, so 1000 pixels advance the seed 1000 times.
  EXPECT_EQ(c1.ditherSeed, ParkMiller(12345, 1000));
  EXPECT_EQ(a.data()[0], 0);  // v = 0
  EXPECT_EQ(a.data()[2], 0);  // v = 64
  // 32704 is 64 below full scale and scales to about 254.502. Like 64 at the low end, it must
  // round the same way whatever the seed, here to 255.
  uint16_t top = 32704;
  uint8_t o;
  for (int s : {1, 99, 2147483646}) {
    ZelvKernelContext c;
    c.ditherSeed = s;
    ASSERT_TRUE(Convert(&top, &o, 1, F("G15K"), F("g8k0"), 1, &c));
    EXPECT_EQ(o, 255);
  }
  // Three steps per pixel for Lab; a zero seed stays zero.
  uint16_t lab[8] = {0, 100, 200, 300, 0, 32768, 16384, 16384};
  uint8_t lab8[8];
  ZelvKernelContext c3;
  c3.ditherSeed = 42;
  ASSERT_TRUE(Convert(lab, lab8, 2, F("PLAB"), F("plab"), 1, &c3));
  EXPECT_EQ(c3.ditherSeed, ParkMiller(42, 6));
  ZelvKernelContext zero;
  ASSERT_TRUE(Convert(lab, lab8, 2, F("PLAB"), F("plab"), 1, &zero));
  EXPECT_EQ(zero.ditherSeed, 0);
  EXPECT_EQ(ZelvDitherNext(1), 16807);
  // The largest seed below the modulus, where the product needs more than 32 bits.
  EXPECT_EQ(ZelvDitherNext(2147483646), ParkMiller(2147483646, 1));
}

TEST(LayoutConversion, RoutesThroughNativeFormsOrRefuse) {
  // 'rgb ' to 'PRGB' runs through 'prgb' in chunks of the scratch area.
  const uint32_t n = 5000;
  GuardedBuffer rgb(n * 3), out(n * 8);
  for (uint32_t i = 0; i < n * 3; ++i) rgb.data()[i] = uint8_t(i * 7);
  ASSERT_TRUE(Convert(rgb.data(), out.data(), n, F("rgb "), F("PRGB")));
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(out.as<uint16_t>()[4 * i + 1 + c], (rgb.data()[3 * i + c] * 257 + 1) >> 1);
  uint8_t g8[4] = {0, 1, 254, 255}, w[4];
  ASSERT_TRUE(Convert(g8, w, 4, F("g8k0"), F("g8w0")));
  // g8w0 counts the other way, so 1 becomes 255 - 1 = 254.
  EXPECT_EQ(w[1], 254);
  uint16_t cs2[4] = {65535, 0, 32768, 0};
  uint8_t p[4];
  ASSERT_TRUE(Convert(cs2, p, 1, F("CS02"), F("prgb")));
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  uint16_t xr[4] = {0, 65535, 0, 0}, abc[4];
  EXPECT_TRUE(Convert(xr, abc, 1, F("XRGB"), F("pABC")));
  uint8_t any[64];
  // The refusals below check only the return value, so the contents of the buffer do not matter.
  EXPECT_FALSE(Convert(any, any + 32, 1, F("G15K"), F("pABC")));
  EXPECT_FALSE(Convert(any, any + 32, 1, F("2clr"), F("2CLR")));
  EXPECT_FALSE(Convert(any, any + 32, 1, F("3CLR"), F("3clr")));
  EXPECT_FALSE(Convert(any, any + 32, 1, F("rgb "), F("pabc")));
  // A count of zero is refused even when both layouts match.
  EXPECT_FALSE(Convert(any, any + 32, 0, F("prgb"), F("prgb")));
  EXPECT_FALSE(Convert(any, any + 32, 4, F("null"), F("null")));
  EXPECT_TRUE(Convert(any, any, 4, F("prgb"), F("prgb")));
  EXPECT_FALSE(Convert(any, any, 1, F("xxxx"), F("prgb")));
  // Different pixel sizes over one buffer are refused, equal sizes run in place.
  uint8_t buf[64] = {};
  EXPECT_FALSE(Convert(buf, buf, 4, F("prgb"), F("PRGB")));
  // Four 4-byte pixels span 16 bytes, so an output starting at byte 4 overlaps input that is still
  // to be read.
  EXPECT_FALSE(Convert(buf, buf + 4, 4, F("prgb"), F("PRGB")));
  uint16_t inplace[4] = {0, 32768, 0, 16384};
  // Both layouts use 8 bytes per pixel, so each result lands on the pixel it came from.
  EXPECT_TRUE(Convert(inplace, inplace, 1, F("PRGB"), F("XRGB")));
  EXPECT_EQ(inplace[1], 65535);
}

TEST(LayoutConversion, LayoutFacts) {
  // The leading hex digit is the channel count: F means 15, at one byte each in lower case and two
  // in upper case.
  EXPECT_EQ(ZelvLayoutPixelSize(F("Fclr")), 15);
  EXPECT_EQ(ZelvLayoutPixelSize(F("FCLR")), 30);
  EXPECT_EQ(ZelvLayoutPixelSize(F("CS0C")), 8);
  EXPECT_EQ(ZelvLayoutPixelSize(F("CS0D")), 16);
  EXPECT_EQ(ZelvLayoutPixelSize(F("3clr")), 3);
  EXPECT_EQ(ZelvLayoutPixelSize(F("3CLR")), 6);
  EXPECT_EQ(ZelvLayoutPixelSize(F("4CLR")), 8);
  EXPECT_EQ(ZelvLayoutPixelSize(F("1clr")), -1);
  // Read as hex, the digits minus 4 give the channel count: 0x13 - 4 = 15 and 9 - 4 = 5. A layout
  // outside this family, such as PRGB, comes back unchanged.
  EXPECT_EQ(ZelvLayoutIsGenericPlanar(F("CS13")), F("Fclr"));
  EXPECT_EQ(ZelvLayoutIsGenericPlanar(F("CS09")), F("5clr"));
  EXPECT_EQ(ZelvLayoutIsGenericPlanar(F("PRGB")), F("PRGB"));
  alignas(16) uint8_t b[32];
  EXPECT_TRUE(ZelvLayoutPointerAligned(F("fRGB"), b));
  // Float alignment is not enough for fRGB: an address 4 bytes past a 16-byte boundary is refused.
  EXPECT_FALSE(ZelvLayoutPointerAligned(F("fRGB"), b + 4));
  EXPECT_FALSE(ZelvLayoutPointerAligned(F("CS0D"), b + 2));
  EXPECT_TRUE(ZelvLayoutPointerAligned(F("rgb "), b + 1));
  ZelvBufferDescriptor d{};
  d.colorSpace = F("XYZ ");
  d.channels = 3;
  d.bytesPerSample = 4;
  EXPECT_EQ(ZelvDescriptorLayout(d), F("fXYZ"));
  d.colorSpace = F("7CLR");
  d.channels = 7;
  d.bytesPerSample = 2;
  EXPECT_EQ(ZelvDescriptorLayout(d), F("7CLR"));
  // Six channels contradict the seven named by the colour space, and the mismatch throws instead
  // of returning a layout.
  d.channels = 6;
  EXPECT_THROW(ZelvDescriptorLayout(d), ZelvKernelException);
}
