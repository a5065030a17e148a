// Mosaic information and demosaicing: four-colour Bayer, layout scales,
// output sizes, colour coverage, the down-scale choice, bilinear kernels,
// the down-scaled average and patterns that do not fit their planes.
#include <gtest/gtest.h>

#include "NegativeTestSupport.h"
#include "dng/files/dng_mosaic_info.h"

namespace {

using namespace dng_test;

// Turns four digits, read row by row, into a 2 x 2 pattern of plane colours. "0112" gives 0 1 in
// the first row and 1 2 in the second.
dng_mosaic_info Bayer(const char* pattern) {
  dng_mosaic_info m;
  m.fCFAPatternSize = dng_int_point(2, 2);
  for (int i = 0; i < 4; ++i) m.fCFAPattern[i / 2][i % 2] = uint8(pattern[i] - '0');
  m.fColorPlanes = 3;
  m.fCFAPlaneColor[0] = 0;
  m.fCFAPlaneColor[1] = 1;
  m.fCFAPlaneColor[2] = 2;
  return m;
}

TEST(MosaicTest, FourColorBayerLayoutAndSizes) {
  // The green that becomes colour 3 is the one sharing a row with colour 2. In "0112" the 2 sits
  // at (1, 1), so (1, 0) changes; in "2110" it sits at (0, 0), so (0, 1) changes.
  const struct {
    const char* pattern;
    int row, col;
  } cases[] = {{"0112", 1, 0}, {"1021", 1, 1}, {"2110", 0, 1}};
  for (const auto& c : cases) {
    dng_mosaic_info m = Bayer(c.pattern);
    ASSERT_TRUE(m.SetFourColorBayer()) << c.pattern;
    EXPECT_EQ(m.fColorPlanes, 4u);
    EXPECT_EQ(m.fCFAPlaneColor[3], 3);
    EXPECT_EQ(m.fCFAPattern[c.row][c.col], 3) << c.pattern;
  }
  dng_mosaic_info three = Bayer("0112");
  // The change needs a 2 x 2 pattern and three planes. A 3 x 3 repeat is refused, and so is a
  // mosaic that already has four planes.
  three.fCFAPatternSize = dng_int_point(3, 3);
  EXPECT_FALSE(three.SetFourColorBayer());
  dng_mosaic_info four = Bayer("0112");
  four.fColorPlanes = 4;
  EXPECT_FALSE(four.SetFourColorBayer());

  dng_mosaic_info m = Bayer("0112");
  m.fCFALayout = 2;
  // The scale is in rows and columns: layout 2 doubles the rows, layout 4 below doubles the
  // columns, and layout 6 doubles neither.
  EXPECT_EQ(m.LayoutScale(), dng_int_point(2, 1));
  m.fCFALayout = 6;
  EXPECT_EQ(m.LayoutScale(), dng_int_point(1, 1));
  m.fCFALayout = 4;
  m.fSrcSize = dng_int_point(2000, 3000);
  EXPECT_EQ(m.OutputSize(dng_int_point(1, 1)), dng_int_point(2000, 6000));
  // The doubling applies to full size only. At factor 3 the stored 2000 x 3000 is divided
  // directly, giving 1000 columns, and 2000 / 3 = 666.67 becomes 667 rows.
  EXPECT_EQ(m.OutputSize(dng_int_point(3, 3)), dng_int_point(667, 1000));
  // A factor of 65 is answered with an empty size, not with an exception.
  EXPECT_EQ(m.OutputSize(dng_int_point(65, 1)), dng_int_point(0, 0));

  // A block of one or two sites holds at most two of the three colours. From 2 x 2 upward each
  // block contains a whole repeat of the pattern.
  for (const dng_int_point f : {dng_int_point(1, 1), dng_int_point(1, 2), dng_int_point(2, 1)}) {
    EXPECT_FALSE(m.CoversAllColors(f));
  }
  for (const dng_int_point f : {dng_int_point(2, 2), dng_int_point(3, 2), dng_int_point(5, 7)}) {
    EXPECT_TRUE(m.CoversAllColors(f));
  }
}

TEST(MosaicTest, ChooseDownScale) {
  dng_mosaic_info m = Bayer("0112");
  m.fCroppedSize = dng_int_point(3000, 4000);
  // Factor 4 brings the longer side to 4000 / 4 = 1000, close to the 1024 asked for.
  EXPECT_EQ(m.ChooseDownScale(0, 1024, 1.0), dng_int_point(4, 4));
  EXPECT_EQ(m.ChooseDownScale(0, 0, 1.0), dng_int_point(1, 1));
  // The first argument is a minimum. Even full size, 4000, falls short of 5000, so nothing may be
  // scaled down.
  EXPECT_EQ(m.ChooseDownScale(5000, 1024, 1.0), dng_int_point(1, 1));
  // Full size misses 3500 by 500, while factor 2 gives 2000 and misses it by 1500.
  EXPECT_EQ(m.ChooseDownScale(0, 3500, 1.0), dng_int_point(1, 1));  // full size is closer
  // The last argument shrinks the side being measured: 4000 x 0.5 = 2000, and 2000 / 4 = 500 is
  // near 512.
  EXPECT_EQ(m.ChooseDownScale(0, 512, 0.5), dng_int_point(4, 4));
  // Aspect 2: rows step by 2, columns by 1; (2, 1) does not cover a Bayer
  // pattern, so (4, 2) is the first candidate.
  m.fAspectRatio = 2.0;
  // Two columns per output pixel give 4000 / 2 = 2000, exactly the size asked for.
  EXPECT_EQ(m.ChooseDownScale(0, 2000, 1.0), dng_int_point(4, 2));
  // No pattern: always full size.
  dng_mosaic_info none;
  EXPECT_EQ(none.ChooseDownScale(0, 100, 1.0), dng_int_point(1, 1));
}

TEST(MosaicTest, BilinearKernels) {
  dng_mosaic_info m = Bayer("0112");
  // Offsets are linear: 100 per row and 1 per column. The diagonal neighbour up and to the left is
  // therefore at -101.
  const int32 step = 100;
  dng_demosaic_pattern red, green;
  red.Build(m, 0, step, 1);
  green.Build(m, 1, step, 1);
  // Lists the taps in stored order, so the comparisons fix the sorting too: upper rows first, then
  // left to right.
  auto taps = [](const dng_demosaic_kernel& k) {
    std::vector<std::pair<int32, uint16>> t;
    for (uint32 i = 0; i < k.fCount; ++i) t.emplace_back(k.fOffset[i], k.fWeight16[i]);
    return t;
  };
  using T = std::vector<std::pair<int32, uint16>>;
  // Weights are in 256ths and add up to 256 in each kernel: a site of the wanted colour takes its
  // own sample whole, two neighbours get 128 each and four get 64.
  EXPECT_EQ(taps(red.Kernel(0, 0)), (T{{0, 256}}));
  EXPECT_EQ(taps(red.Kernel(1, 1)), (T{{-step - 1, 64}, {-step + 1, 64}, {step - 1, 64}, {step + 1, 64}}));
  EXPECT_EQ(taps(red.Kernel(0, 1)), (T{{-1, 128}, {1, 128}}));
  EXPECT_EQ(taps(red.Kernel(1, 0)), (T{{-step, 128}, {step, 128}}));
  EXPECT_EQ(taps(green.Kernel(0, 0)), (T{{-step, 64}, {-1, 64}, {1, 64}, {step, 64}}));
  EXPECT_EQ(taps(green.Kernel(1, 1)), (T{{-step, 64}, {-1, 64}, {1, 64}, {step, 64}}));

  dng_demosaic_kernel k;
  k.AddTap(dng_int_point(0, 1), 1.0f / 3);
  k.AddTap(dng_int_point(0, -1), 1.0f / 3);
  k.AddTap(dng_int_point(-1, 0), 1.0f / 3);
  k.AddTap(dng_int_point(5, 5), 0.0f);  // ignored
  k.Finalize(dng_int_point(1, 1), 0, 0, 10, 1);
  ASSERT_EQ(k.fCount, 3u);
  // A third of 256 is 85.33, and three weights rounded to 85 add up to only 255. The missing 1
  // goes to the first tap, so the sum stays 256 and a flat area keeps its value.
  EXPECT_EQ(k.fWeight16[0], 86);  // (-1, 0) sorts first
  EXPECT_EQ(k.fWeight16[1], 85);
  EXPECT_EQ(k.fWeight16[2], 85);
  // The float weights follow the rounded integer ones, 86/256 and not 1/3, so both forms give
  // matching results.
  EXPECT_FLOAT_EQ(k.fWeight32[0], 86.0f / 256);
}

// Builds a one-plane 16-bit image from row-major samples; v must hold w * h of them. The
// const_cast is needed because the buffer's data pointer is not const, although Put only reads
// from it here. The image has to hold its own copy, as some callers pass a temporary vector.
std::unique_ptr<dng_image> Mosaic(uint32 w, uint32 h, const std::vector<uint16>& v) {
  auto image =
      std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(h), int32(w)), 1, ttShort, gDefaultDNGAllocator);
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fRowStep = int32(w);
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = const_cast<uint16*>(v.data());
  image->Put(b);
  return image;
}

TEST(MosaicTest, DownScaledAndStaggered) {
  dng_host host;
  dng_negative& negative = *dng_negative::Make(host).release();
  // Takes back the pointer released above, so the negative is freed at the end of the test while
  // the code works with a plain reference.
  std::unique_ptr<dng_negative> owner(&negative);
  dng_mosaic_info m = Bayer("0112");
  // 4 x 3 mosaic: the bottom block row reaches past the stored rows and
  // takes repeated pattern rows.
  std::vector<uint16> v = {1000, 100, 2000, 200, 101, 50, 201, 60, 1002, 102, 2002, 202};
  auto src = Mosaic(4, 3, v);
  m.fSrcSize = src->Size();
  // Three rows at factor 2 still make two output rows, so the second one needs a mosaic row that
  // is not stored.
  const dng_int_point size = m.OutputSize(dng_int_point(2, 2));
  ASSERT_EQ(size, dng_int_point(2, 2));
  dng_simple_image dst(dng_int_rect(0, 0, 2, 2), 3, ttShort, gDefaultDNGAllocator);
  m.Interpolate(host, negative, *src, dst, dng_int_point(2, 2), 0);
  EXPECT_EQ(PlaneValues(dst, 0), (std::vector<double>{1000, 2000, 1002, 2002}));
  EXPECT_EQ(PlaneValues(dst, 1), (std::vector<double>{101, 201, 102, 202}));  // (100 + 101 + 1) / 2 = 101
  // Blue sits only in the odd rows. The missing fourth row repeats row 1, so 50 and 60 appear in
  // both output rows.
  EXPECT_EQ(PlaneValues(dst, 2), (std::vector<double>{50, 60, 50, 60}));

  // Layout 2: twice the rows; rows y and y + 1 (y even) read source row y / 2.
  dng_mosaic_info s;
  s.fCFAPatternSize = dng_int_point(2, 4);
  const uint8 stag[8] = {0, 1, 2, 1, 2, 1, 0, 1};
  for (int i = 0; i < 8; ++i) s.fCFAPattern[i / 4][i % 4] = stag[i];
  s.fColorPlanes = 3;
  s.fCFAPlaneColor[1] = 1;
  s.fCFAPlaneColor[2] = 2;
  s.fCFALayout = 2;
  // With a flat mosaic, kernels whose weights add up to one must return exactly 500 everywhere, so
  // a wrong source row or a weight sum that is off shows up without working out each position.
  std::vector<uint16> flat(8 * 4, 500);
  auto src2 = Mosaic(8, 4, flat);
  s.fSrcSize = src2->Size();
  ASSERT_EQ(s.OutputSize(dng_int_point(1, 1)), dng_int_point(8, 8));
  dng_simple_image dst2(dng_int_rect(0, 0, 8, 8), 3, ttShort, gDefaultDNGAllocator);
  s.Interpolate(host, negative, *src2, dst2, dng_int_point(1, 1), 0);
  for (uint32 p = 0; p < 3; ++p) {
    for (double x : PlaneValues(dst2, p)) EXPECT_EQ(x, 500) << p;
  }
}

TEST(MosaicTest, PatternsThatDoNotFitArefused) {
  dng_host host;
  std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  auto src = Mosaic(4, 4, std::vector<uint16>(16, 7));
  dng_simple_image dst(dng_int_rect(0, 0, 4, 4), 3, ttShort, gDefaultDNGAllocator);
  // A colour that never occurs, a code that is no plane colour, a bad
  // layout, and an unknown Bayer phase (pattern bytes left as they were).
  dng_mosaic_info missing = Bayer("0110");
  dng_mosaic_info stranger = Bayer("0192");
  dng_mosaic_info layout = Bayer("0112");
  layout.fCFALayout = 12;
  for (dng_mosaic_info* m : {&missing, &stranger, &layout}) {
    m->fSrcSize = src->Size();
    // Full size uses the bilinear kernels and factor 2 the block average; both routes must refuse
    // the pattern.
    for (const dng_int_point f : {dng_int_point(1, 1), dng_int_point(2, 2)}) {
      EXPECT_EQ(DngErrorOf([&] { m->Interpolate(host, *negative, *src, dst, f, 0); }), dng_error_bad_format);
    }
  }
  // The plane colours are set first, so the pattern alone decides whether the mosaic is valid.
  // Phase 7 writes no pattern, whereas phase 1 fills one in.
  negative->SetCFAPlaneColors(0, 1, 2, 3);
  negative->SetBayerMosaic(7);
  EXPECT_FALSE(negative->GetMosaicInfo()->IsValidPattern());
  negative->SetBayerMosaic(1);
  EXPECT_TRUE(negative->GetMosaicInfo()->IsValidPattern());
}

}  // namespace
