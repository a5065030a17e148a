/*
 * Checks the fast mosaic reductions, which turn each block of the mosaic into one output pixel,
 * against a slow box mean written from the definition. A noise image with odd sides runs through
 * each reduction and every output plane must match exactly, including partial blocks at the edges.
 * Further tests give a small worked example and the factors and plane counts that must be refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_fast_mosaic.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/support/ErrorCode.h"

using namespace mosaic_test;

namespace {

// Unsigned products wrap by definition, so the pattern depends only on row and column and is the
// same in every run.
uint16 Noise(int32 r, int32 c) { return uint16((uint32(r) * 2654435761u ^ uint32(c) * 40503u) >> 7); }

// The integer box mean of each colour of each block, straight from the
// definition; blocks reaching past the image read the 2 x 2 pattern repeated.
uint16 BoxMean(const dng_simple_image& m, int32 i, int32 j, int32 bh, int32 bw, uint32 plane, bool bayer) {
  const dng_int_rect b = m.Bounds();
  uint64 sum = 0, count = 0;
  for (int32 r = i * bh; r < (i + 1) * bh; ++r)
    for (int32 c = j * bw; c < (j + 1) * bw; ++c) {
      uint32 p = uint32(r & 1) * 2 + uint32(c & 1);
      // Positions 0 to 3 number the 2 x 2 cell row by row. For three planes both mixed positions,
      // 1 and 2, fold into plane 1 and position 3 becomes plane 2; four-plane output keeps them
      // apart.
      if (bayer) p = p == 0 ? 0 : (p == 3 ? 2 : 1);
      if (p != plane) continue;
      // Stepping back by 2 keeps the parity and therefore the colour. With 211 rows and 3 x 3
      // blocks the last block covers rows 210 to 212, and rows 211 and 212 read 209 and 210.
      int32 rr = r, cc = c;
      while (rr >= b.b) rr -= 2;
      while (cc >= b.r) cc -= 2;
      sum += At(m, rr, cc);
      ++count;
    }
  // Adding half the count rounds halves up: 201 and 202 sum to 403, and (403 + 1) / 2 is 202.
  // Blocks are at least 2 x 2, so each colour occurs and count is not zero.
  return uint16((sum + count / 2) / count);
}

using ReductionRun = std::function<void(dng_host&, const dng_image&, dng_image&, uint32)>;

TEST(FastMosaicReductions, EqualIntegerBoxMeans) {
  struct Case {
    int32 bh, bw;
    uint32 planes;
    ReductionRun run;
  } cases[] = {
      {2, 2, 3, InterpolateFastBayer2by2},
      {2, 4, 3, InterpolateFastBayer2by4},
      {3, 3, 3, InterpolateFastBayer3by3},
      {4, 4, 3, InterpolateFastBayer4by4},
      {5, 5, 3, InterpolateFastBayer5by5},
      {6, 6, 3,
       [](dng_host& h, const dng_image& s, dng_image& d, uint32 p) { InterpolateFastBayerNbyN(h, s, d, p, 6); }},
      {7, 7, 3,
       [](dng_host& h, const dng_image& s, dng_image& d, uint32 p) { InterpolateFastBayerNbyN(h, s, d, p, 7); }},
      {2, 2, 4, InterpolateFastSquare2by2},
      {3, 3, 4, InterpolateSquareSquare3by3},
  };
  wz_host host;
  const dng_int_rect src(0, 0, 211, 307);  // odd sides: partial blocks at the right and bottom
  auto mosaic = Image16(src, 1);
  for (int32 r = 0; r < src.b; ++r)
    for (int32 c = 0; c < src.r; ++c) At(*mosaic, r, c) = Noise(r, c);
  for (const Case& k : cases) {
    // Rounding up gives partial blocks a pixel of their own: 211 rows in blocks of 2 make 106.
    const dng_int_rect dst(0, 0, (src.b + k.bh - 1) / k.bh, (src.r + k.bw - 1) / k.bw);
    auto out = Image16(dst, k.planes);
    k.run(host, *mosaic, *out, 0);
    for (int32 i = 0; i < dst.b; ++i)
      for (int32 j = 0; j < dst.r; ++j)
        for (uint32 p = 0; p < k.planes; ++p)
          ASSERT_EQ(At(*out, i, j, p), BoxMean(*mosaic, i, j, k.bh, k.bw, p, k.planes == 3))
              << k.bh << "x" << k.bw << " at " << i << "," << j << " plane " << p;
  }
}

TEST(FastMosaicReductions, WorkedExamples) {
  wz_host host;
  auto m = Image16(dng_int_rect(0, 0, 2, 2), 1);
  At(*m, 0, 0) = 100, At(*m, 0, 1) = 201, At(*m, 1, 0) = 202, At(*m, 1, 1) = 50;
  auto out = Image16(dng_int_rect(0, 0, 1, 1), 3);
  InterpolateFastBayer2by2(host, *m, *out, 0);
  EXPECT_EQ(At(*out, 0, 0, 0), 100);
  EXPECT_EQ(At(*out, 0, 0, 1), 202);
  EXPECT_EQ(At(*out, 0, 0, 2), 50);
}

TEST(FastMosaicReductions, RefuseFactorsThatCannotTile) {
  wz_host host;
  auto m = Image16(dng_int_rect(0, 0, 8, 8), 1);
  auto out = Image16(dng_int_rect(0, 0, 4, 4), 3);
  // The refused factors lie at both ends: 0 and 1 reduce nothing, and 257 and 1000 are too large.
  for (uint32 n : {0u, 1u, 257u, 1000u})
    EXPECT_EQ(DngErrorOf([&] { InterpolateFastBayerNbyN(host, *m, *out, 0, n); }), dng_error_program) << n;
  // Two planes cannot hold the three colours that this reduction writes.
  auto twoPlanes = Image16(dng_int_rect(0, 0, 4, 4), 2);
  EXPECT_THROW(InterpolateFastBayer2by2(host, *m, *twoPlanes, 0), dng_exception);
}

}  // namespace
