/*
 * Checks the kernels in slots 145 and 146, which move samples between separate planes and one
 * interleaved run. A test builds planes and a descriptor, calls Gather to fill the run, and
 * compares single samples with hand-computed values. Several tests then call Scatter on the same
 * run and expect the starting samples back. Both helpers fetch the kernel from the table at call
 * time, so they exercise whichever form is installed there. Refused descriptors must return false
 * and leave the run unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace planar_test {

namespace {
// The array reference to five chars admits only four-character codes plus the terminator; a
// shorter or longer literal does not compile.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// Planes of `rows` x `cols` samples of `bytes` each, one guarded buffer per
// plane, packed row after row.
struct Planes {
  // Owned here and deleted in the destructor. The descriptor points into these buffers, so it must
  // not outlive the object.
  std::vector<GuardedBuffer*> buffers;
  // Value-initialised, so inversion is off and unused plane pointers are null until a test sets
  // them.
  ZelvBufferDescriptor d{};
  Planes(unsigned n, unsigned bytes, uint32_t rows, uint32_t cols, uint32_t flags = 0) {
    d.bytesPerSample = bytes;
    d.flags = flags;
    for (unsigned k = 0; k < n; ++k) {
      buffers.push_back(new GuardedBuffer(size_t(rows) * cols * bytes));
      d.planes[k].base = buffers.back()->data();
      // Steps are in bytes, not samples: 5 columns of 2-byte samples give a row step of 10 and a
      // column step of 2.
      d.planes[k].rowStep = ptrdiff_t(cols) * bytes;
      d.planes[k].columnStep = bytes;
    }
  }
  ~Planes() {
    for (GuardedBuffer* b : buffers) delete b;
  }
  template <typename T>
  T* plane(unsigned k) {
    return buffers[k]->as<T>();
  }
};

// The cast is unchecked, so slot 145 must keep the ZelvGatherKernel signature, and slot 146 below
// that of ZelvScatterKernel.
bool Gather(const ZelvBufferDescriptor& d, void* run, uint32_t layout, uint32_t rows, uint32_t cols) {
  return reinterpret_cast<ZelvGatherKernel>(ZelvKernelEntry(145))(&d, run, layout, rows, cols);
}
bool Scatter(const void* run, uint32_t layout, const ZelvBufferDescriptor& d, uint32_t rows, uint32_t cols) {
  return reinterpret_cast<ZelvScatterKernel>(ZelvKernelEntry(146))(run, layout, &d, rows, cols);
}
}  // namespace

TEST(Planar, SixteenBitFullRangeAndInvertRoundTrip) {
  const uint32_t rows = 3, cols = 5;
  Planes p(3, 2, rows, cols, 0x001);
  // Planes 1 and 2 hold 15-bit words widened to 16 bits, so narrowing and widening again can
  // restore them exactly. For i = 1, (2000 * 65535 + 16384) >> 15 = 4000. An arbitrary 16-bit
  // sample could come back changed, as there are only 32769 narrow levels.
  for (unsigned k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < rows * cols; ++i)
      p.plane<uint16_t>(k)[i] = k == 0 ? 65535 : uint16_t((i * 2000 * 65535 + 16384) >> 15);
  p.d.planes[2].invert = 1;
  GuardedBuffer run(rows * cols * 8);
  std::memset(run.data(), 0xAB, run.size());
  ASSERT_TRUE(Gather(p.d, run.data(), F("PRGB"), rows, cols));
  const uint16_t* w = run.as<uint16_t>();
  EXPECT_EQ(w[0], 0xABAB);  // filler untouched
  EXPECT_EQ(w[1], 32768);
  EXPECT_EQ(w[3], 32768);  // 0 complemented
  Planes back(3, 2, rows, cols, 0x001);
  // The complement must be requested again here, or plane 2 would come back inverted.
  back.d.planes[2].invert = 1;
  ASSERT_TRUE(Scatter(run.data(), F("pABC"), back.d, rows, cols));
  for (unsigned k = 0; k < 3; ++k)
    EXPECT_EQ(std::memcmp(p.plane<uint8_t>(k), back.plane<uint8_t>(k), rows * cols * 2), 0) << k;
}

TEST(Planar, PackedAndLabForms) {
  // 5-6-5 with the fields reversed: the low five bits are the first channel.
  Planes p(1, 2, 1, 1, 0x040 | 0x010);
  // Only the top five bits are set, so full scale has to appear in the last channel, run[3], and
  // zero in the first.
  p.plane<uint16_t>(0)[0] = uint16_t((31 << 11) | (0 << 5) | 0);
  uint16_t run[4] = {};
  ASSERT_TRUE(Gather(p.d, run, F("PRGB"), 1, 1));
  EXPECT_EQ(run[1], 0);
  EXPECT_EQ(run[3], 32768);
  ASSERT_TRUE(Scatter(run, F("PRGB"), p.d, 1, 1));
  EXPECT_EQ(p.plane<uint16_t>(0)[0], 31 << 11);
  // Lab in the 65280 form, and signed a and b.
  Planes lab(3, 2, 1, 1, 0x004);
  lab.plane<uint16_t>(0)[0] = 65280;
  ASSERT_TRUE(Gather(lab.d, run, F("PLAB"), 1, 1));
  EXPECT_EQ(run[1], 32768);
  // Nothing fills these planes; the expected 16384, half of 32768, is where a stored signed zero
  // belongs.
  Planes sab(3, 2, 1, 1, 0x002);
  ASSERT_TRUE(Gather(sab.d, run, F("PLAB"), 1, 1));
  EXPECT_EQ(run[2], 16384);
  EXPECT_EQ(run[3], 16384);
  ASSERT_TRUE(Scatter(run, F("PLAB"), sab.d, 1, 1));
  EXPECT_EQ(sab.plane<uint16_t>(1)[0], 0);
  // Packed 10-10-10 Lab.
  Planes pk(1, 4, 1, 1, 0x080);
  // The top field is the first channel. 512 and 1 scale by 32, but 1023 must reach 32768, not 1023
  // * 32 = 32736.
  pk.plane<uint32_t>(0)[0] = (1023u << 20) | (512u << 10) | 1u;
  ASSERT_TRUE(Gather(pk.d, run, F("PLAB"), 1, 1));
  EXPECT_EQ(run[1], 32768);
  EXPECT_EQ(run[2], 512 * 32);
  EXPECT_EQ(run[3], 32);
  ASSERT_TRUE(Scatter(run, F("PLAB"), pk.d, 1, 1));
  EXPECT_EQ(pk.plane<uint32_t>(0)[0], (1023u << 20) | (512u << 10) | 1u);
}

TEST(Planar, EightBitFloatAndChannelFamilies) {
  const uint32_t rows = 2, cols = 3, n = 15;
  Planes p(n, 1, rows, cols);
  // The values tell plane and pixel apart and stay within a byte: the largest is 14 * 16 + 5 =
  // 229.
  for (unsigned k = 0; k < n; ++k)
    for (uint32_t i = 0; i < rows * cols; ++i) p.plane<uint8_t>(k)[i] = uint8_t(k * 16 + i);
  GuardedBuffer run(rows * cols * n);
  ASSERT_TRUE(Gather(p.d, run.data(), F("Fclr"), rows, cols));
  // Fifteen channels are packed without filler, so byte n + 14 is the last channel of the second
  // pixel.
  EXPECT_EQ(run.data()[n + 14], 14 * 16 + 1);
  Planes q(3, 1, rows, cols);
  q.d.planes[0].invert = 1;
  uint8_t prgb[4 * 6];
  for (unsigned k = 0; k < 3; ++k) std::memset(q.plane<uint8_t>(k), int(10 * (k + 1)), rows * cols);
  ASSERT_TRUE(Gather(q.d, prgb, F("pabc"), rows, cols));
  // Unlike the 16-bit run above, the 8-bit form writes its filler as 0.
  EXPECT_EQ(prgb[0], 0);
  EXPECT_EQ(prgb[1], 255 - 10);
  EXPECT_EQ(prgb[3], 30);
  Planes f(1, 4, 1, 2);
  f.plane<float>(0)[0] = 0.25f;
  f.plane<float>(0)[1] = 1.0f;
  f.d.planes[0].invert = 1;
  float gray[2];
  ASSERT_TRUE(Gather(f.d, gray, F("gfk0"), 1, 2));
  EXPECT_EQ(gray[0], 0.75f);
  EXPECT_EQ(gray[1], 0.0f);
}

TEST(Planar, RefusedDescriptorsTouchNothing) {
  uint8_t run[64];
  std::memset(run, 0x5A, sizeof run);
  Planes xyz(3, 4, 1, 1);
  EXPECT_FALSE(Gather(xyz.d, run, F("PXYZ"), 1, 1));  // 4-byte samples need 0x080
  // Byte swapping is refused for one-byte samples.
  Planes g(1, 1, 1, 1, 0x008);
  EXPECT_FALSE(Gather(g.d, run, F("g8k0"), 1, 1));
  Planes c(3, 1, 1, 1);
  EXPECT_FALSE(Gather(c.d, run, F("3clr"), 1, 1));
  EXPECT_FALSE(Gather(c.d, run, F("rgb "), 1, 1));
  EXPECT_FALSE(Gather(c.d, run, F("CS02"), 1, 1));
  Planes both(1, 2, 1, 1, 0x020 | 0x040);
  EXPECT_FALSE(Gather(both.d, run, F("PRGB"), 1, 1));
  // 0x010 reverses packed fields, so it is refused on separate planes.
  Planes rev(3, 2, 1, 1, 0x010);
  EXPECT_FALSE(Gather(rev.d, run, F("PRGB"), 1, 1));
  Planes lab(3, 2, 1, 1, 0x004 | 0x001);
  EXPECT_FALSE(Gather(lab.d, run, F("PLAB"), 1, 1));
  Planes inv(3, 4, 1, 1);
  inv.d.planes[1].invert = 1;
  EXPECT_FALSE(Gather(inv.d, run, F("fXYZ"), 1, 1));
  // One pass at the end covers all the calls above, since none of them may change the run.
  for (uint8_t b : run) EXPECT_EQ(b, 0x5A);
}

TEST(Planar, XYZFormsAndSharedFamilies) {
  // Packed 10-10-10 XYZ with X and Z exchanged; each field times 64.
  Planes pk(1, 4, 1, 1, 0x080 | 0x010);
  // The low field is X here: 1, 2 and 3 times 64 give 64, 128 and 192 in channel order.
  pk.plane<uint32_t>(0)[0] = (3u << 20) | (2u << 10) | 1u;
  uint16_t run[4] = {};
  ASSERT_TRUE(Gather(pk.d, run, F("PXYZ"), 1, 1));
  EXPECT_EQ(run[1], 64);
  EXPECT_EQ(run[2], 128);
  EXPECT_EQ(run[3], 192);
  ASSERT_TRUE(Scatter(run, F("PXYZ"), pk.d, 1, 1));
  EXPECT_EQ(pk.plane<uint32_t>(0)[0], (3u << 20) | (2u << 10) | 1u);
  // 8-bit XYZ planes scale by 256; byte-swapped 16-bit planes are copied.
  Planes b8(3, 1, 1, 1);
  b8.plane<uint8_t>(0)[0] = 255;
  ASSERT_TRUE(Gather(b8.d, run, F("PXYZ"), 1, 1));
  EXPECT_EQ(run[1], 65280);
  Planes sw(3, 2, 1, 1, 0x008);
  sw.plane<uint16_t>(0)[0] = 0x3412;
  ASSERT_TRUE(Gather(sw.d, run, F("PXYZ"), 1, 1));
  EXPECT_EQ(run[1], 0x1234);
  // 'cmyk' and 'abcd', 'CMYK' and 'ABCD' gather alike.
  Planes c8(4, 1, 1, 1);
  for (unsigned k = 0; k < 4; ++k) c8.plane<uint8_t>(k)[0] = uint8_t(k + 1);
  uint8_t a[4], b[4];
  ASSERT_TRUE(Gather(c8.d, a, F("cmyk"), 1, 1));
  ASSERT_TRUE(Gather(c8.d, b, F("abcd"), 1, 1));
  EXPECT_EQ(std::memcmp(a, b, 4), 0);
  EXPECT_EQ(a[3], 4);
  Planes c16(4, 2, 1, 1);
  // All four words exceed 32768, so this also checks that the gather clamps them.
  for (unsigned k = 0; k < 4; ++k) c16.plane<uint16_t>(k)[0] = uint16_t(40000 - k);
  uint16_t w1[4], w2[4];
  ASSERT_TRUE(Gather(c16.d, w1, F("CMYK"), 1, 1));
  ASSERT_TRUE(Gather(c16.d, w2, F("ABCD"), 1, 1));
  EXPECT_EQ(std::memcmp(w1, w2, 8), 0);
  EXPECT_EQ(w1[0], 32768);
}

}  // namespace planar_test
