// The bilinear demosaic through the table's vector row against the same
// demosaic through the plain per-sample row: every colour filter phase and
// layout, all small sizes (odd ones included), and a large random mosaic;
// and the demosaic split over threads against the one-thread result.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "NegativeTestSupport.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_bilinear_row.h"
#include "dng/foundation/dng_kernel_table.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

using namespace dng_test;

// The colours string holds rows * cols digits, each the index of a colour plane below planes. The
// digits alone tell the Bayer phases apart: "0112" is 0 1 over 1 2, and "2110" is 2 1 over 1 0.
struct pattern_case {
  int32 rows, cols;
  const char* colours;  // row by row
  uint32 planes;
  uint32 layout;
};

dng_mosaic_info Info(const pattern_case& c, const dng_int_point& srcSize) {
  dng_mosaic_info m;
  m.fCFAPatternSize = dng_int_point(c.rows, c.cols);
  // Index i runs along the string row by row, so with two columns i = 2 lands at row 1, column 0;
  // in "2110" that is the digit '1', stored as 1.
  for (int32 i = 0; i < c.rows * c.cols; ++i) m.fCFAPattern[i / c.cols][i % c.cols] = uint8(c.colours[i] - '0');
  m.fColorPlanes = c.planes;
  // Plane p gets colour p, so a digit in the pattern is directly the number of the output plane it
  // feeds.
  for (uint32 p = 0; p < c.planes; ++p) m.fCFAPlaneColor[p] = uint8(p);
  m.fCFALayout = c.layout;
  m.fSrcSize = srcSize;
  return m;
}

std::unique_ptr<dng_simple_image> RandomMosaic(int32 rows, int32 cols, std::mt19937& rng) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, rows, cols), 1, ttShort, gDefaultDNGAllocator);
  dng_pixel_buffer b = image->Buffer();
  // About one sample in eight is forced to 0 or 65535, which brings the ends of the 16-bit range
  // next to ordinary values; the others keep the low 16 bits of a fresh draw. The caller's
  // generator is advanced, so successive mosaics from one seed differ but repeat on every run.
  for (int32 r = 0; r < rows; ++r) {
    for (int32 c = 0; c < cols; ++c) {
      *b.DirtyPixel_T<uint16>(r, c) = uint16(rng() % 8 == 0 ? (rng() % 2 ? 65535 : 0) : rng());
    }
  }
  return image;
}

// The demosaic with the table as it stands and with the plain row in slot 25.
void ExpectSameAsPlain(const pattern_case& c, const dng_simple_image& src) {
  dng_host host;
  std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  dng_mosaic_info m = Info(c, src.Size());
  // The destination takes its size from the mosaic info, not from the source, because the layout
  // has a say in it. The (1, 1) asks for no downscaling and must match the one passed to
  // Interpolate.
  const dng_int_point size = m.OutputSize(dng_int_point(1, 1));
  dng_simple_image fast(dng_int_rect(0, 0, size.v, size.h), c.planes, ttShort, gDefaultDNGAllocator);
  dng_simple_image plain(fast.Bounds(), c.planes, ttShort, gDefaultDNGAllocator);
  m.Interpolate(host, *negative, src, fast, dng_int_point(1, 1), 0);
  // The table is global, so the entry is put back before the first assertion can leave the
  // function. Left in place, the plain row would also serve the next call's fast image, and the
  // comparison would pass without testing anything.
  const auto saved = gDNGKernelTable.BilinearRow16;
  gDNGKernelTable.BilinearRow16 = dng_bilinear_row16_reference;
  m.Interpolate(host, *negative, src, plain, dng_int_point(1, 1), 0);
  gDNGKernelTable.BilinearRow16 = saved;
  const dng_pixel_buffer& a = fast.Buffer();
  const dng_pixel_buffer& b = plain.Buffer();
  // Going row by row lets a failure name the first differing row. fRowStep counts samples, hence
  // the factor of two for bytes, and one step spans all planes of the row.
  for (int32 r = a.fArea.t; r < a.fArea.b; ++r) {
    ASSERT_EQ(std::memcmp(a.ConstPixel(r, a.fArea.l), b.ConstPixel(r, b.fArea.l), size_t(a.fRowStep) * 2), 0)
        << c.colours << " layout " << c.layout << " size " << src.Size().v << " x " << src.Size().h << " row " << r;
  }
}

// The tests below pick cases by index, so a new entry belongs at the end; one put in the middle
// would silently change which layouts they cover.
const pattern_case kCases[] = {
    // The four Bayer phases, and four colours.
    {2, 2, "0112", 3, 1},
    {2, 2, "1021", 3, 1},
    {2, 2, "1201", 3, 1},
    {2, 2, "2110", 3, 1},
    {2, 2, "0132", 4, 1},
    // A wider period, and the staggered and half-size layouts.
    {2, 4, "01211210", 3, 1},
    {2, 4, "01211210", 3, 2},
    {2, 4, "01211210", 3, 3},
    {4, 2, "01121201", 3, 4},
    {4, 2, "01121201", 3, 5},
    {2, 2, "0112", 3, 6},
    {2, 2, "0112", 3, 9},
    // A period of three, which the vector row leaves to the plain one.
    {3, 3, "011120201", 3, 1},
};

TEST(BilinearDemosaic, VectorRowsMatchPlainRowsOnSmallMosaics) {
  std::mt19937 rng(6);
  for (const pattern_case& c : kCases) {
    for (int32 rows = 1; rows <= 9; ++rows) {
      // Widths run 1 to 20 one by one, then 27, 34 and 41.
      for (int32 cols = 1; cols <= 41; cols += (cols < 20 ? 1 : 7)) {
        ExpectSameAsPlain(c, *RandomMosaic(rows, cols, rng));
        // A failed ASSERT leaves only the helper, so without this check the loops would go on and
        // report every later mismatch too.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(BilinearDemosaic, VectorRowsMatchPlainRowsOnALargeMosaic) {
  std::mt19937 rng(60);
  const auto src = RandomMosaic(517, 2311, rng);  // pieces of long rows with an odd remainder
  for (const pattern_case& c : {kCases[0], kCases[2], kCases[6]}) ExpectSameAsPlain(c, *src);
}

// Hands out the samples of another image by copying them, so the demosaic
// cannot read them where they lie.
class copying_image : public dng_image {
 public:
  explicit copying_image(const dng_image& inner)
      : dng_image(inner.Bounds(), inner.Planes(), inner.PixelType()), fInner(inner) {}

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override { fInner.Get(buffer); }

 private:
  // Held by reference and not owned: the wrapped image must outlive this one.
  const dng_image& fInner;
};

TEST(BilinearDemosaic, ReadingTheMosaicInPlaceMatchesCopyingItOut) {
  std::mt19937 rng(61);
  const auto src = RandomMosaic(517, 2311, rng);
  const copying_image copied(*src);
  dng_host host;
  std::unique_ptr<dng_negative> negative = dng_negative::Make(host);
  for (const pattern_case& c : {kCases[0], kCases[3], kCases[6], kCases[9], kCases[11]}) {
    dng_mosaic_info m = Info(c, src->Size());
    const dng_int_point size = m.OutputSize(dng_int_point(1, 1));
    dng_simple_image inPlace(dng_int_rect(0, 0, size.v, size.h), c.planes, ttShort, gDefaultDNGAllocator);
    dng_simple_image copiedOut(inPlace.Bounds(), c.planes, ttShort, gDefaultDNGAllocator);
    m.Interpolate(host, *negative, *src, inPlace, dng_int_point(1, 1), 0);
    m.Interpolate(host, *negative, copied, copiedOut, dng_int_point(1, 1), 0);
    const dng_pixel_buffer& a = inPlace.Buffer();
    const dng_pixel_buffer& b = copiedOut.Buffer();
    // Both images share bounds and planes, so all rows are compared as one block from the first
    // sample.
    ASSERT_EQ(std::memcmp(a.fData, b.fData, size_t(a.fRowStep) * 2 * size_t(size.v)), 0)
        << c.colours << " layout " << c.layout;
  }
}

TEST(BilinearDemosaic, ThreadsGiveTheOneThreadImage) {
  std::mt19937 rng(62);
  const auto src = RandomMosaic(517, 2311, rng);
  const copying_image copied(*src);
  for (const pattern_case& c : {kCases[0], kCases[6], kCases[11], kCases[12]}) {
    dng_mosaic_info m = Info(c, src->Size());
    const dng_int_point size = m.OutputSize(dng_int_point(1, 1));
    dng_host one;
    std::unique_ptr<dng_negative> negative = dng_negative::Make(one);
    dng_simple_image expected(dng_int_rect(0, 0, size.v, size.h), c.planes, ttShort, gDefaultDNGAllocator);
    // The reference is made once per pattern, from the mosaic read in place, so the copied source
    // below is held to it as well.
    m.Interpolate(one, *negative, *src, expected, dng_int_point(1, 1), 0);
    // Neither 517 nor 2311 is a multiple of 2, 3 or 8, so the mosaic's sides do not divide evenly
    // among the threads.
    for (const uint32 threads : {2u, 3u, 8u}) {
      for (const dng_image* source :
           {static_cast<const dng_image*>(src.get()), static_cast<const dng_image*>(&copied)}) {
        kestrin_test::ThreadedDngHost host(threads);
        dng_simple_image got(expected.Bounds(), c.planes, ttShort, gDefaultDNGAllocator);
        m.Interpolate(host, *negative, *source, got, dng_int_point(1, 1), 0);
        const dng_pixel_buffer& a = expected.Buffer();
        const dng_pixel_buffer& b = got.Buffer();
        ASSERT_EQ(std::memcmp(a.fData, b.fData, size_t(a.fRowStep) * 2 * size_t(size.v)), 0)
            << c.colours << " layout " << c.layout << " threads " << threads << " in place " << (source == src.get());
      }
    }
  }
}

}  // namespace
