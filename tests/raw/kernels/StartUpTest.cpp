#include <gtest/gtest.h>

#include <vector>

#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"

namespace {

int gSplits = 0;

void CountingSplit(const uint8_t* s, uint8_t* a, uint8_t* b, uint8_t* c, uint32_t n) {
  ++gSplits;
  wz_raw_kernel_table_saved().DeinterleaveThreePlanes8(s, a, b, c, n);
}

dng_pixel_buffer Buffer(std::vector<uint8_t>& bytes, int32 rowStep, int32 colStep, int32 planeStep) {
  dng_pixel_buffer b;
  b.fArea = dng_int_rect(0, 0, 20, 24);
  b.fPlanes = 3;
  b.fRowStep = rowStep;
  b.fColStep = colStep;
  b.fPlaneStep = planeStep;
  b.fPixelType = ttByte;
  b.fPixelSize = 1;
  b.fData = bytes.data();
  return b;
}

// The application's start: the MXCSR mask first, then the tables with SSE2
// raw kernels not allowed. A pixel-buffer copy of interleaved RGB into planes
// then splits rows through the raw table and gives the reference's bytes.
TEST(RawEngineStart, PixelBufferCopiesTakeTheFastPathWithTheSameResult) {
  EXPECT_NE(mxcsr_mask(), 0u);
  std::vector<uint8_t> rgb(20 * 100);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + 5);
  std::vector<uint8_t> before(640 * 3, 0xEE), after(640 * 3, 0xEE);
  // Padded source rows keep the rows-columns-planes loop order that the
  // pixel buffer chooses by the wider of the two buffers.
  const dng_pixel_buffer src = Buffer(rgb, 100, 3, 1);

  dng_pixel_buffer reference = Buffer(before, 32, 1, 640);
  reference.CopyArea(src, src.fArea, 0, 3);

  wz_install_raw_kernels(false);
  gWZRawKernelTable.DeinterleaveThreePlanes8 = CountingSplit;
  dng_pixel_buffer fast = Buffer(after, 32, 1, 640);
  fast.CopyArea(src, src.fArea, 0, 3);
  EXPECT_EQ(gSplits, 20);
  EXPECT_EQ(after, before);
  wz_install_raw_kernels(false);
  EXPECT_EQ(gWZRawKernelTable.DeinterleaveThreePlanes8, wz_raw_kernel_table_saved().DeinterleaveThreePlanes8);
}

}  // namespace
