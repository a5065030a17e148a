/*
 * Tests block reduction from the single stage up to whole sets of reduced images. Expected values
 * are computed with plain integer sums over the same random samples the code under test reads, so
 * no stored results are needed. The first test fixes the area arithmetic and the rounding, the
 * second runs the stage in a pipe on 16-bit and float data, and the third builds levels with
 * offsets and margins. The last one covers the copy that shifts an image. Samples are planar: all
 * of plane 0, then all of plane 1.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/stages/wz_block_reduce.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// The fixed seed makes a failure repeat with the same samples on the next run.
std::vector<uint16> RandomSamples(size_t n, uint32 seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(0, 65535);
  std::vector<uint16> v(n);
  for (uint16& x : v) x = uint16(u(rng));
  return v;
}

// Integer block mean of a planar image, rounded half up.
uint32 BlockMean(const std::vector<uint16>& s, int32 cols, int32 plane0, int32 r, int32 c, int32 f) {
  // plane0 is the index of the plane's first sample, not a plane number, and r and c are positions
  // in the reduced image. Adding n / 2 before dividing rounds halves up: for f = 2, a sum of 6
  // gives (6 + 2) / 4 = 2.
  uint64 sum = 0;
  for (int32 i = 0; i < f; ++i)
    for (int32 j = 0; j < f; ++j) sum += s[size_t(plane0) + size_t(r * f + i) * cols + size_t(c * f + j)];
  const uint64 n = uint64(f) * f;
  return uint32((sum + n / 2) / n);
}

}  // namespace

TEST(BlockReduce, AreasTruncateAndSignedMeansRoundHalvesUp) {
  wz_stage_block_reduce two(dng_int_point(2, 2), 1);
  // The odd column 1000 has no partner, so it is dropped, and mapping the result back gives 1000
  // columns, not 1001.
  EXPECT_EQ(two.DstArea(dng_int_rect(0, 0, 10, 1001)), dng_int_rect(0, 0, 5, 500));
  EXPECT_EQ(two.SrcArea(dng_int_rect(0, 0, 5, 500)), dng_int_rect(0, 0, 10, 1000));
  wz_stage_block_reduce mixed(dng_int_point(3, 2), 1);
  EXPECT_EQ(mixed.SrcArea(dng_int_rect(1, 2, 3, 4)), dng_int_rect(3, 4, 9, 8));
  // The right edge 9 is half way through a block of 2 columns. It truncates to 9 / 2 = 4, so the
  // incomplete block does not become dirty.
  std::vector<dng_int_rect> dirty = {dng_int_rect(3, 4, 9, 9)};
  mixed.AddDirtyAreas(dirty, nullptr);
  EXPECT_EQ(dirty[0], dng_int_rect(1, 2, 3, 4));

  // The means equal floor((sum + 2) / 4). For -1, -1, -1, 0 that is floor(-1 / 4) = -1, where a
  // division truncating toward zero would give 0. The last two rows have sums far outside 16 bits,
  // so the kernel must add in a wider type.
  struct Case {
    int16 a, b, c, d, mean;
  } cases[] = {
      {-1, -1, 0, 0, 0},    // -0.5
      {-1, -1, -1, 0, -1},  // -0.75
      {1, 1, 0, 0, 1},      // 0.5
      {-32768, -32768, -32768, -32767, -32768},
      {32767, 32767, 32767, 32766, 32767},
  };
  for (const Case& k : cases) {
    const int16 src[4] = {k.a, k.b, k.c, k.d};
    // 7 is none of the expected means, so a kernel that writes nothing fails.
    int16 out = 7;
    gWZRawKernelTable.DownsampleAreaS16(src, &out, 1, 1, 2, 1, 2, 2);
    EXPECT_EQ(out, k.mean) << k.a << " " << k.b << " " << k.c << " " << k.d;
  }
}

TEST(BlockReduce, ReductionsEqualIntegerBoxMeans) {
  // Not every factor divides these sizes: 90 / 4 leaves two columns over and 72 / 5 leaves two
  // rows, so partial blocks at the edges are covered too.
  const int32 rows = 72, cols = 90;
  const std::vector<uint16> samples = RandomSamples(size_t(2) * rows * cols, 5);
  auto src16 = MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), 2, ttShort, samples);
  std::vector<real32> asFloat(samples.size());
  // Dividing by a power of two keeps every 16-bit value exact in float, so the source adds no
  // error of its own.
  for (size_t i = 0; i < samples.size(); ++i) asFloat[i] = real32(samples[i]) / 65536.0f;
  auto src32 = MakeImage<real32>(dng_int_rect(0, 0, rows, cols), 2, ttFloat, asFloat);

  for (int32 f : {2, 3, 4, 5}) {
    const dng_int_rect dst(0, 0, rows / f, cols / f);
    // Factor 2 runs the unsigned form, the others the signed one.
    auto out16 = ReadImage<uint16>(*RunPipeInto(*src16, dst, 2, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) {
      pipe.AppendStage(new wz_stage_block_reduce(dng_int_point(f, f), 2), true);
    }));
    auto out32 = ReadImage<real32>(*RunPipeInto(*src32, dst, 2, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) {
      pipe.AppendStage(new wz_stage_block_reduce(dng_int_point(f, f), 2), true);
    }));
    const int32 dr = int32(dst.Height()), dc = int32(dst.Width());
    for (int32 p = 0; p < 2; ++p)
      for (int32 r = 0; r < dr; ++r)
        for (int32 c = 0; c < dc; ++c) {
          const size_t i = size_t(p) * dr * dc + size_t(r) * dc + size_t(c);
          ASSERT_EQ(out16[i], BlockMean(samples, cols, p * rows * cols, r, c, f)) << f << " " << r << " " << c;
          // Summed again instead of using BlockMean, because the float result must keep the
          // fraction that BlockMean rounds away.
          uint64 sum = 0;
          for (int32 a = 0; a < f; ++a)
            for (int32 b = 0; b < f; ++b)
              sum += samples[size_t(p) * rows * cols + size_t(r * f + a) * cols + c * f + b];
          // For factor 4, sixteen 16-bit samples sum to at most 20 bits, which fits the 24-bit
          // precision of a float, so equality can be demanded there.
          const real64 exact = real64(sum) / (f * f) / 65536.0;
          // Powers of two are exact in float; the other scales within rounding.
          if (f == 2 || f == 4)
            ASSERT_EQ(out32[i], real32(exact));
          else
            ASSERT_NEAR(out32[i], exact, 2e-7);
        }
  }
}

TEST(BlockReduce, BuildsLevelsDownToOnePixel) {
  wz_host host;
  const std::vector<uint16> samples = RandomSamples(64 * 64, 9);
  auto src = MakeImage<uint16>(dng_int_rect(0, 0, 64, 64), 1, ttShort, samples);

  std::vector<std::unique_ptr<dng_image>> images;
  std::vector<dng_int_rect> areas;
  // Sizes halve rounding up, 5, 3, 2, 1, and the count of 4 includes level 0. The minimum size of
  // 1 ends the series well before the limit of 10.
  EXPECT_EQ(BuildReducedImages(host, *src, dng_int_rect(0, 0, 5, 5), dng_int_point(0, 0), ttShort, 0, 10, images,
                               nullptr, &areas, 1),
            4u);
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_EQ(areas[1], dng_int_rect(0, 0, 3, 3));
  EXPECT_EQ(areas[2], dng_int_rect(0, 0, 2, 2));
  EXPECT_EQ(areas[3], dng_int_rect(0, 0, 1, 1));
  // This pixel stands for an 8 x 8 source block, so it takes in samples beyond the 5 x 5 area. The
  // expected mean is rounded once, not once per level.
  EXPECT_EQ(ReadImage<uint16>(*images[3])[0], BlockMean(samples, 64, 0, 0, 0, 8));

  // From level 2, moved by an offset, with margins, stopping at the limit.
  images.clear();
  areas.clear();
  // One margin per level; only level 2 has one. It widens the image by a pixel on each side, while
  // the reported area stays 10 x 10.
  const std::vector<int32> margins = {0, 0, 1, 0};
  // The offset leaves room for the margin: level-2 rows -1 to 10 read source rows 4 to 51, and the
  // columns read 12 to 59, all inside the 64 x 64 source.
  const dng_int_point offset(8, 16);
  // The count includes the skipped levels 0 and 1, whose entries are present but null, so a level
  // number can index the list directly.
  EXPECT_EQ(
      BuildReducedImages(host, *src, dng_int_rect(0, 0, 40, 40), offset, ttShort, 2, 3, images, &margins, &areas, 0),
      3u);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0], nullptr);
  EXPECT_EQ(images[1], nullptr);
  ASSERT_NE(images[2], nullptr);
  EXPECT_EQ(areas[2], dng_int_rect(0, 0, 10, 10));
  EXPECT_EQ(images[2]->Bounds(), dng_int_rect(-1, -1, 11, 11));
  const std::vector<uint16> level2 = ReadImage<uint16>(*images[2]);
  // Level-2 pixel (1, 2) is the 4 x 4 block at source (8 + 4, 16 + 8).
  uint64 sum = 0;
  for (int32 a = 0; a < 4; ++a)
    for (int32 b = 0; b < 4; ++b) sum += samples[size_t(12 + a) * 64 + size_t(24 + b)];
  // With the margin the image is 12 pixels wide and starts at (-1, -1), so both coordinates move
  // by one: pixel (1, 2) is sample 2 * 12 + 3 = 27.
  EXPECT_EQ(level2[size_t(1 + 1) * 12 + size_t(2 + 1)], uint16((sum + 8) / 16));
  EXPECT_EQ(
      BuildReducedImages(host, *src, dng_int_rect(0, 0, 4, 4), offset, ttShort, 0, 0, images, nullptr, nullptr, 0), 0u);
}

TEST(BlockReduce, CopiesThroughAnOffset) {
  wz_host host;
  const std::vector<uint16> samples = RandomSamples(20 * 30, 3);
  auto src = MakeImage<uint16>(dng_int_rect(0, 0, 20, 30), 1, ttShort, samples);
  wz_image dst(dng_int_rect(5, 7, 15, 27), 1, ttShort, gDefaultDNGAllocator);
  // The offset is added to source positions: destination pixel (5, 7) comes from source (2, 3),
  // and the last one, (14, 26), from (11, 22).
  CopyImageWithOffsetToBounds(host, *src, dst, dng_int_point(3, 4));
  const std::vector<uint16> out = ReadImage<uint16>(dst);
  for (int32 r = 5; r < 15; ++r)
    for (int32 c = 7; c < 27; ++c)
      ASSERT_EQ(out[size_t(r - 5) * 20 + size_t(c - 7)], samples[size_t(r - 3) * 30 + size_t(c - 4)]);
}
