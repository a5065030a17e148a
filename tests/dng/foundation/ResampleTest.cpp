/*
 * Tests image resampling from its parts up to whole images. It first checks the kernel, the weight
 * tables built from it and the source coordinates, then runs complete resamples for identity,
 * clipping and agreement between sample types. The last test compares results with cv::resize and
 * between thread counts. Most images come from MakeImage, are filled through their pixel buffers
 * and go through the local Resample helper, which lets a test choose the number of threads.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_resample.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

std::unique_ptr<dng_simple_image> MakeImage(uint32 rows, uint32 cols, uint32 planes, uint32 type) {
  return std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(rows), int32(cols)), planes, type,
                                            gDefaultDNGAllocator);
}

// Smooth content plus a little texture, in 0..1.
real64 Smooth(int32 r, int32 c, uint32 p) {
  // The amplitudes add up to 0.45, so values stay within 0.05 to 0.95 and scaling to 16 bits
  // cannot overflow. The plane number shifts the phase, so mixed-up planes would show.
  return 0.5 + 0.3 * std::sin(r * 0.05 + p) * std::cos(c * 0.037) + 0.15 * std::sin((r + 2 * c) * 0.11);
}

// The image must hold ttShort samples, because they are written through uint16 pointers.
void Fill16(dng_simple_image& image, real64 (*f)(int32, int32, uint32)) {
  dng_pixel_buffer b = image.Buffer();
  for (int32 r = 0; r < int32(image.Height()); ++r)
    for (int32 c = 0; c < int32(image.Width()); ++c)
      for (uint32 p = 0; p < image.Planes(); ++p)
        *b.DirtyPixel_T<uint16>(r, c, p) = uint16(std::lround(f(r, c, p) * image.PixelRange()));
}

cv::Mat ToMat16(dng_simple_image& image) {
  // Copies sample by sample through the buffer's own addressing, so the image's steps need not
  // match those of the matrix. The matrix owns its memory and stays valid after the image is gone.
  cv::Mat m(int(image.Height()), int(image.Width()), CV_16UC(int(image.Planes())));
  dng_pixel_buffer b = image.Buffer();
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      for (uint32 p = 0; p < image.Planes(); ++p)
        m.ptr<uint16>(r)[c * int(image.Planes()) + int(p)] = *b.ConstPixel_T<uint16>(r, c, p);
  return m;
}

void Resample(dng_simple_image& src, dng_simple_image& dst, uint32 threads) {
  // The destination area comes before the source area, as do their origins in the task; the images
  // follow in the opposite order, source first.
  dng_resample_task task(dst.Bounds(), src.Bounds(), src, dst, dng_resample_bicubic::Get());
  dng_area_task::PerformThreaded(task, dst.Bounds(), nullptr, nullptr, threads);
}

}  // namespace

TEST(ResampleTest, KernelAndWeightTables) {
  const dng_resample_function& k = dng_resample_bicubic::Get();
  EXPECT_EQ(k.Extent(), 2.0);
  EXPECT_EQ(k.Evaluate(0.0), 1.0);
  EXPECT_EQ(k.Evaluate(1.0), 0.0);
  // The polynomial gives 0.59375 at 0.5. The next check takes a negative argument, which counts by
  // its distance, and lands in the negative lobe at -0.09375.
  EXPECT_DOUBLE_EQ(k.Evaluate(0.5), 1.25 * 0.125 - 2.25 * 0.25 + 1.0);
  EXPECT_DOUBLE_EQ(k.Evaluate(-1.5), -0.75 * 3.375 + 3.75 * 2.25 - 9.0 + 3.0);
  EXPECT_EQ(k.Evaluate(2.0), 0.0);

  struct Case {
    real64 scale;
    uint32 radius;
  } cases[] = {{0.5, 4}, {1.0, 2}, {3.0, 2}, {0.25, 8}};
  // Reducing widens the kernel: the extent of 2 is divided by the scale, so 0.25 gives a radius of
  // 8, while enlarging by 3 keeps 2. The step rounds twice the radius up to a multiple of 8, so a
  // radius of 2 takes 8 entries and a radius of 8 takes 16.
  for (const Case& c : cases) {
    dng_resample_weights w;
    w.Initialize(c.scale, k, gDefaultDNGAllocator);
    EXPECT_EQ(w.Radius(), c.radius) << c.scale;
    EXPECT_EQ(w.Step(), (2 * c.radius + 7) / 8 * 8) << c.scale;
    for (uint32 p = 0; p < 128; ++p) {
      int32 sum16 = 0;
      real64 sum32 = 0.0;
      for (uint32 j = 0; j < w.Width(); ++j) {
        sum16 += w.Weights16(p)[j];
        sum32 += w.Weights32(p)[j];
      }
      // Integer weights must total exactly 16384, which stands for 1.0, at each of the 128 phases.
      // Any rounding remainder would shift the level of a flat area.
      EXPECT_EQ(sum16, 16384) << c.scale << " phase " << p;
      EXPECT_NEAR(sum32, 1.0, 1e-6);
    }
  }
  // Phase 0 at full scale is the source pixel itself.
  dng_resample_weights unit;
  unit.Initialize(1.0, k, gDefaultDNGAllocator);
  // The source pixel has index 1, with one neighbour before it and two after.
  const int16 expect16[] = {0, 16384, 0, 0};
  const real32 expect32[] = {0.0f, 1.0f, 0.0f, 0.0f};
  for (uint32 j = 0; j < 4; ++j) {
    EXPECT_EQ(unit.Weights16(0)[j], expect16[j]);
    EXPECT_EQ(unit.Weights32(0)[j], expect32[j]);
  }

  dng_resample_weights_2d w2;
  w2.Initialize(k, gDefaultDNGAllocator);
  EXPECT_EQ(w2.Radius(), 2u);
  EXPECT_EQ(w2.ColStep(), 16u);
  EXPECT_EQ(w2.RowStep(), 32u * 16u);
  // The 16 weights cover a 4x4 block row by row, so the source pixel at row 1, column 1 is entry 1
  // * 4 + 1 = 5.
  for (uint32 t = 0; t < 16; ++t) EXPECT_EQ(w2.Weights16(0, 0)[t], t == 5 ? 16384 : 0) << t;
  for (uint32 i = 0; i < 32; i += 7)
    for (uint32 j = 0; j < 32; j += 5) {
      int32 sum = 0;
      for (uint32 t = 0; t < 16; ++t) sum += w2.Weights16(i, j)[t];
      EXPECT_EQ(sum, 16384);
    }

  dng_resample_coords coords;
  // Coordinates are in 1/128 of a source pixel and line up pixel centres. With 4 source pixels for
  // 2 results, result 0 lies at 0.5 * 2 - 0.5 = 0.5, or 64, and result 1 at 1.5 * 2 - 0.5 = 2.5,
  // or 320.
  coords.Initialize(0, gDefaultDNGAllocator, 0, 4, 2);
  EXPECT_EQ(coords.Coords(0)[0], 64);
  EXPECT_EQ(coords.Coords(0)[1], 320);
  for (uint32 k2 = 2; k2 < 8; ++k2) EXPECT_EQ(coords.Coords(0)[k2], 320);  // padding repeats the last
  // Results are looked up by destination position, here from 10, while the values start at source
  // position 5. Equal counts leave no fraction.
  coords.Initialize(10, gDefaultDNGAllocator, 5, 3, 3);
  EXPECT_EQ(coords.Coords(10)[0], 5 * 128);
  EXPECT_EQ(coords.Coords(12)[0], 7 * 128);
}

TEST(ResampleTest, SameSizeIsIdentity) {
  for (uint32 type : {uint32(ttShort), uint32(ttByte), uint32(ttFloat)}) {
    auto src = MakeImage(61, 77, 3, type);
    auto dst = MakeImage(61, 77, 3, type);
    dng_pixel_buffer b = src->Buffer();
    uint32 seed = 1;
    for (int32 r = 0; r < 61; ++r)
      for (int32 c = 0; c < 77; ++c)
        for (uint32 p = 0; p < 3; ++p) {
          // The unsigned arithmetic wraps, giving a repeatable noise pattern. For floats, 24 bits
          // divided by 2^24 are represented exactly in a real32.
          seed = seed * 1664525u + 1013904223u;
          if (type == ttShort) *b.DirtyPixel_T<uint16>(r, c, p) = uint16(seed >> 16);
          if (type == ttByte) *b.DirtyPixel_T<uint8>(r, c, p) = uint8(seed >> 24);
          if (type == ttFloat) *b.DirtyPixel_T<real32>(r, c, p) = real32(seed >> 8) / real32(1 << 24);
        }
    dng_host host;
    host.ResampleImage(*src, *dst);
    dng_pixel_buffer a = src->Buffer();
    dng_pixel_buffer d = dst->Buffer();
    // Compares raw bytes, so even a float that differs in its last bit fails.
    EXPECT_EQ(std::memcmp(a.fData, d.fData, size_t(61) * 77 * 3 * tiff_type_size(type)), 0) << type;
  }
}

TEST(ResampleTest, ClipsAndChoosesScratchType) {
  // A hard edge enlarged overshoots on both sides; 8-bit results stay in 0..255.
  auto src = MakeImage(8, 8, 1, ttByte);
  dng_pixel_buffer b = src->Buffer();
  for (int32 r = 0; r < 8; ++r)
    for (int32 c = 0; c < 8; ++c) *b.DirtyPixel_T<uint8>(r, c) = c < 4 ? 10 : 250;
  // Only the width changes, so row 3 shows the effect of the horizontal filter alone.
  auto dst = MakeImage(8, 40, 1, ttByte);
  Resample(*src, *dst, 1);
  dng_pixel_buffer d = dst->Buffer();
  uint8 lo = 255, hi = 0;
  for (int32 c = 0; c < 40; ++c) {
    lo = std::min(lo, *d.ConstPixel_T<uint8>(3, c));
    hi = std::max(hi, *d.ConstPixel_T<uint8>(3, c));
  }
  EXPECT_LT(lo, 10);   // the negative lobe undershoots...
  EXPECT_EQ(hi, 255);  // ...and overshoots into the clip

  // 16-bit source to real32 destination goes through real32 scratch and
  // agrees with the 16-bit path.
  auto s16 = MakeImage(40, 50, 2, ttShort);
  Fill16(*s16, Smooth);
  auto d16 = MakeImage(23, 31, 2, ttShort);
  auto d32 = MakeImage(23, 31, 2, ttFloat);
  // Both runs share the source and size and differ only in destination type. The float result is
  // scaled by 65535 before comparing, and 3 codes are left for rounding.
  Resample(*s16, *d16, 1);
  Resample(*s16, *d32, 1);
  dng_pixel_buffer p16 = d16->Buffer();
  dng_pixel_buffer p32 = d32->Buffer();
  for (int32 r = 0; r < 23; ++r)
    for (int32 c = 0; c < 31; ++c)
      for (uint32 p = 0; p < 2; ++p)
        ASSERT_NEAR(*p32.ConstPixel_T<real32>(r, c, p) * 65535.0, *p16.ConstPixel_T<uint16>(r, c, p), 3.0);

  // An empty destination area is refused when the task is constructed, before any resampling
  // starts.
  EXPECT_EQ(DngErrorOf([&] {
              dng_resample_task task(dng_int_rect(), src->Bounds(), *src, *dst, dng_resample_bicubic::Get());
            }),
            dng_error_program);
}

// Reductions of smooth 16-bit RGB against cv::resize INTER_CUBIC (the same
// a = -0.75 cubic). The peer keeps the kernel's width when reducing, so the
// two differ by the extra smoothing; the tolerance covers that on content
// far below the new Nyquist limit: 100 codes (0.15 %) at 50 %, 300 at 25 %,
// 40 for a one-row reduction. Enlargements use the kernel unchanged and agree
// within 2 codes. Any thread count gives the same bytes.
TEST(ResampleTest, AgreesWithPeerAndAcrossThreads) {
  auto src = MakeImage(300, 420, 3, ttShort);
  Fill16(*src, Smooth);
  const cv::Mat srcMat = ToMat16(*src);
  struct Case {
    uint32 rows, cols;
    real64 tolerance;  // in 16-bit codes
  } cases[] = {{150, 210, 100.0}, {75, 105, 300.0}, {600, 840, 2.0}, {299, 421, 40.0}};
  // The last case loses one row and gains one column, so it reduces and enlarges in a single run.
  for (const Case& c : cases) {
    auto one = MakeImage(c.rows, c.cols, 3, ttShort);
    auto eight = MakeImage(c.rows, c.cols, 3, ttShort);
    Resample(*src, *one, 1);
    Resample(*src, *eight, 8);
    const cv::Mat a = ToMat16(*one);
    // A largest difference of 0 means that one and eight threads agree on each sample.
    EXPECT_EQ(cv::norm(a, ToMat16(*eight), cv::NORM_INF), 0.0);
    cv::Mat peer;
    cv::resize(srcMat, peer, cv::Size(int(c.cols), int(c.rows)), 0, 0, cv::INTER_CUBIC);
    // Away from the edges, where the two repeat the border differently.
    const int m = 8;
    const cv::Rect inner(m, m, int(c.cols) - 2 * m, int(c.rows) - 2 * m);
    const double maxDiff = cv::norm(a(inner), peer(inner), cv::NORM_INF);
    std::printf("resample %ux%u: max difference from cv::resize %.0f codes\n", c.cols, c.rows, maxDiff);
    EXPECT_LE(maxDiff, c.tolerance) << c.rows << "x" << c.cols;
  }
}
