/*
 * Checks two reductions of a mosaic whose colours repeat every two rows and four columns. Mosaics
 * are built from a function of place and colour, passed through a reduction, and the output is
 * compared with plain per-pixel formulas, worked numbers or the flat input colour. A table pairs
 * both reductions with their references and scales, so that several tests can loop over them. The
 * last test instead compares results routed through a wz_mosaic_info with those of direct calls.
 * The mosaics start at row 0, column 0, which the references and their edge folding rely on.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_fuji_demosaic.h"
#include "raw/stages/wz_mosaic_info.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/support/ErrorCode.h"

using namespace mosaic_test;

namespace {

// Rows read R G B G and B G R G from the origin: 0 red, 1 green, 2 blue.
uint32 ColourAt(int32 r, int32 c) {
  if (c & 1) return 1;
  // Red sits at columns 0, 4, 8 of even rows and at columns 2, 6, 10 of odd rows. At (1, 2) both
  // comparisons are false, so they agree and give 0; at (0, 2) they differ and give 2.
  return ((r & 1) == 0) == ((c & 3) == 0) ? 0 : 2;
}

// The callback also receives the colour of the place, so a test can paint by colour without
// repeating the pattern.
std::unique_ptr<dng_simple_image> LayoutMosaic(const dng_int_rect& bounds,
                                               const std::function<uint16(int32, int32, uint32)>& value) {
  auto image = Image16(bounds, 1);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) At(*image, r, c) = value(r, c, ColourAt(r, c));
  return image;
}

// A sample beyond the image reads the 2 x 4 pattern repeated inwards.
uint32 S(const dng_simple_image& m, int32 r, int32 c) {
  // Steps of 2 rows and 4 columns land on the same colour again. In a 37 x 53 image row 37 reads
  // row 35 and column 53 reads column 49. The image needs at least two rows and four columns, or
  // the folded index could turn negative.
  const dng_int_rect b = m.Bounds();
  while (r >= b.b) r -= 2;
  while (c >= b.r) c -= 4;
  return At(m, r, c);
}

// Rounds a half up. The sum is taken in 32 bits, so two samples of 65535 do not wrap.
uint16 M(uint32 a, uint32 b) { return uint16((a + b + 1) >> 1); }

// Each output pixel straight from the definitions of the two reductions.
void Reference2by4(const dng_simple_image& m, int32 i, int32 j, uint16 out[3]) {
  // p is the upper and q the lower row of the block that becomes pixel (i, j). Red lies at p(0)
  // and q(2), blue at p(2) and q(0), and the four odd columns are green.
  auto p = [&](int32 k) { return S(m, 2 * i, 4 * j + k); };
  auto q = [&](int32 k) { return S(m, 2 * i + 1, 4 * j + k); };
  out[0] = M(p(0), q(2));
  out[1] = uint16((p(1) + p(3) + q(1) + q(3) + 2) >> 2);
  out[2] = M(p(2), q(0));
}

void Reference1by2(const dng_simple_image& m, int32 i, int32 j, uint16 out[3]) {
  // k is the first column of the four-column period, which yields two output pixels. For j = 3 it
  // is 4, so green comes from column 7 and the other colours from columns 6 and 8.
  const int32 top = i & ~1, k = 4 * (j >> 1);
  // On the lower row of a pair, q and r take the places of p and q.
  auto a = [&](int32 o) { return S(m, i, k + o); };
  // This is row i + 1 for both rows of a pair. On the last row of the image S folds it back to row
  // i - 1, which has the same colours.
  auto b = [&](int32 o) { return S(m, top + 1 + (i - top), k + o); };
  const bool lower = i != top;
  if ((j & 1) == 0) {
    out[0] = lower ? M(b(0), a(2)) : M(a(0), b(2));
    out[1] = uint16(a(1));
    out[2] = lower ? M(b(2), a(0)) : M(b(0), a(2));
  } else {
    out[0] = lower ? M(b(4), a(2)) : M(a(4), b(2));
    out[1] = uint16(a(3));
    out[2] = lower ? M(b(2), a(4)) : M(b(4), a(2));
  }
}

using Run = std::function<void(dng_host&, const dng_image&, dng_image&, uint32)>;
using Reference = std::function<void(const dng_simple_image&, int32, int32, uint16[3])>;

// The scales count source rows and columns per output pixel; the tests size their destinations
// from them.
struct Reduction {
  const char* name;
  Run run;
  Reference reference;
  int32 rowScale, colScale;
};

const Reduction kReductions[] = {
    {"1x2", InterpolateFastFuji1by2, Reference1by2, 1, 2},
    {"2x4", InterpolateFastFuji2by4, Reference2by4, 2, 4},
};

TEST(TwoByFourReductions, AverageTheNearestSamplesOfEachColour) {
  // Sides that leave partial blocks at the bottom and right.
  const dng_int_rect src(0, 0, 37, 53);
  // A fixed scramble of row and column, so that reading a wrong neighbour is likely to change the
  // result. The unsigned products wrap by definition, which keeps the values the same on each run.
  const auto mosaic = LayoutMosaic(
      src, [](int32 r, int32 c, uint32) { return uint16((uint32(r) * 2654435761u ^ uint32(c) * 40503u) >> 9); });
  wz_host host;
  for (const Reduction& red : kReductions) {
    // Rounds up so that partial blocks get a pixel: 37 x 53 becomes 37 x 27 for the 1x2 reduction
    // and 19 x 14 for the 2x4 one.
    const dng_int_rect dst(0, 0, (src.b + red.rowScale - 1) / red.rowScale, (src.r + red.colScale - 1) / red.colScale);
    auto out = Image16(dst, 3);
    red.run(host, *mosaic, *out, 0);
    for (int32 i = 0; i < dst.b; ++i)
      for (int32 j = 0; j < dst.r; ++j) {
        uint16 want[3];
        red.reference(*mosaic, i, j, want);
        for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*out, i, j, p), want[p]) << red.name << " " << i << "," << j;
      }
  }
}

TEST(TwoByFourReductions, OneBlockGivesTheRoundedMeans) {
  auto mosaic = Image16(dng_int_rect(0, 0, 2, 4), 1);
  // Rows are 100 10 50 12 and 60 14 200 16. Red is (100 + 200 + 1) >> 1 = 150, green (10 + 12 + 14
  // + 16 + 2) >> 2 = 13 and blue (50 + 60 + 1) >> 1 = 55.
  const uint16 samples[8] = {100, 10, 50, 12, 60, 14, 200, 16};
  for (int32 k = 0; k < 8; ++k) At(*mosaic, k / 4, k % 4) = samples[k];
  wz_host host;
  auto out = Image16(dng_int_rect(0, 0, 1, 1), 3);
  InterpolateFastFuji2by4(host, *mosaic, *out, 0);
  EXPECT_EQ(At(*out, 0, 0, 0), 150);
  EXPECT_EQ(At(*out, 0, 0, 1), 13);
  EXPECT_EQ(At(*out, 0, 0, 2), 55);
}

TEST(TwoByFourReductions, FlatFieldsComeOutExactly) {
  // Full white catches sums kept too narrow: four greens of 65535 plus 2 make 262142, and shifting
  // by two must give 65535 again.
  const uint16 colours[][3] = {{0, 0, 0}, {65535, 65535, 65535}, {40000, 1234, 65535}, {7, 30000, 9}};
  const dng_int_rect src(0, 0, 30, 42);
  wz_host host;
  for (const auto& colour : colours) {
    const auto mosaic = LayoutMosaic(src, [&](int32, int32, uint32 p) { return colour[p]; });
    for (const Reduction& red : kReductions) {
      // The 30 rows divide evenly by both row scales, but 42 columns leave half a block for the
      // 2x4 reduction, so only the columns round up.
      const dng_int_rect dst(0, 0, src.b / red.rowScale, (src.r + red.colScale - 1) / red.colScale);
      auto out = Image16(dst, 3);
      red.run(host, *mosaic, *out, 0);
      for (int32 i = 0; i < dst.b; ++i)
        for (int32 j = 0; j < dst.r; ++j)
          for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*out, i, j, p), colour[p]) << red.name << " " << i << "," << j;
    }
  }
}

// The column-halving reduction keeps every row: a step between rows 11 and
// 12 of the scene stays between rows 11 and 12 in green.
TEST(TwoByFourReductions, KeepRowEdgesInPlace) {
  const dng_int_rect src(0, 0, 24, 32);
  const auto mosaic = LayoutMosaic(src, [](int32 r, int32, uint32) { return uint16(r < 12 ? 1000 : 50000); });
  wz_host host;
  auto out = Image16(dng_int_rect(0, 0, 24, 16), 3);
  // Only green is checked below, since it comes from the pixel's own row. Red and blue average
  // rows i and i + 1, so in row 11 they would be 25500.
  InterpolateFastFuji1by2(host, *mosaic, *out, 0);
  for (int32 j = 0; j < 16; ++j) {
    EXPECT_EQ(At(*out, 11, j, 1), 1000) << j;
    EXPECT_EQ(At(*out, 12, j, 1), 50000) << j;
  }
}

TEST(TwoByFourReductions, RefuseImagesTheyCannotRead) {
  wz_host host;
  auto mosaic = Image16(dng_int_rect(0, 0, 8, 8), 1);
  auto twoPlanes = Image16(dng_int_rect(0, 0, 4, 2), 2);
  dng_simple_image floats(dng_int_rect(0, 0, 4, 2), 3, ttFloat, gDefaultDNGAllocator);
  for (const Reduction& red : kReductions) {
    // Each call breaks one condition: first the destination's plane count, then its sample type,
    // then the final argument, which is 1 although the mosaic has a single plane.
    EXPECT_EQ(DngErrorOf([&] { red.run(host, *mosaic, *twoPlanes, 0); }), dng_error_program) << red.name;
    EXPECT_EQ(DngErrorOf([&] { red.run(host, *mosaic, floats, 0); }), dng_error_program) << red.name;
    auto out = Image16(dng_int_rect(0, 0, 4, 2), 3);
    EXPECT_EQ(DngErrorOf([&] { red.run(host, *mosaic, *out, 1); }), dng_error_program) << red.name;
  }
}

// The mosaic description sends the unturned pattern's reductions here, and
// its full-size demosaic when the destination holds twice the rows.
TEST(TwoByFourReductions, MosaicDescriptionRoutesThePattern) {
  wz_mosaic_info info;
  info.fCFAPatternSize = dng_int_point(2, 4);
  // The same layout as ColourAt, written as two rows of four, so the mosaic built below agrees
  // with the description.
  const uint8 pattern[8] = {0, 1, 2, 1, 2, 1, 0, 1};
  for (uint32 k = 0; k < 8; ++k) info.fCFAPattern[k / 4][k % 4] = pattern[k];
  info.fColorPlanes = 3;
  for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
  info.fCFALayout = 2;
  const dng_int_rect src(0, 0, 16, 24);
  info.fSrcSize = dng_int_point(src.b, src.r);
  // Classification works from the fields set above, so it has to come after them and before
  // Interpolate. The kind is asserted because the routing checks mean nothing for another pattern.
  info.ClassifyPattern();
  ASSERT_EQ(info.fPatternKind, 3);
  // Row, column and colour all change the value; the largest is 1500 + 161 + 6000 = 7661, well
  // inside 16 bits.
  const auto mosaic = LayoutMosaic(src, [](int32 r, int32 c, uint32 p) { return uint16(100 * r + 7 * c + 3000 * p); });
  wz_host host;
  wz_negative negative(host);
  for (const Reduction& red : kReductions) {
    const dng_int_rect dst(0, 0, src.b / red.rowScale, src.r / red.colScale);
    auto viaInfo = Image16(dst, 3), direct = Image16(dst, 3);
    info.Interpolate(host, negative, *mosaic, *viaInfo, dng_int_point(red.rowScale, red.colScale), 0);
    red.run(host, *mosaic, *direct, 0);
    for (int32 i = 0; i < dst.b; ++i)
      for (int32 j = 0; j < dst.r; ++j)
        for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*viaInfo, i, j, p), At(*direct, i, j, p)) << red.name;
  }
  // The scale stays 1 x 1 here; it is the 32-row destination for 16 source rows that distinguishes
  // this request.
  const dng_int_rect doubled(0, 0, 2 * src.b, src.r);
  auto viaInfo = Image16(doubled, 3), direct = Image16(doubled, 3);
  info.Interpolate(host, negative, *mosaic, *viaInfo, dng_int_point(1, 1), 0);
  InterpolateFuji(host, *mosaic, *direct, 0);
  for (int32 i = 0; i < doubled.b; ++i)
    for (int32 j = 0; j < doubled.r; ++j)
      for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*viaInfo, i, j, p), At(*direct, i, j, p)) << "full size";
}

}  // namespace
