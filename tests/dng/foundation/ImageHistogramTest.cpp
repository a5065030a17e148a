/*
 * Checks dng_image_histogram against a plain recount of the same pixels, and checks the calls it
 * must refuse. The image is reached through small tiles and holds a repeating pattern in plane 0
 * and values near 65535 in plane 1, so low and high bins are both exercised. The expected counts
 * come from the same value function that filled the image.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dng/foundation/dng_image_histogram.h"
#include "dng/foundation/dng_simple_image.h"
#include "tests/support/ErrorCode.h"

namespace {

// Lends its pixels in 4 × 3 tiles anchored off the origin, so that an area
// meets partial tiles on every side.
class small_tile_image : public dng_simple_image {
 public:
  using dng_simple_image::dng_simple_image;
  dng_int_rect RepeatingTile() const override { return dng_int_rect(1, 2, 5, 5); }
};

TEST(ImageHistogramTest, CountsOnePlaneOverTheAreaAcrossTiles) {
  small_tile_image image(dng_int_rect(0, 0, 11, 13), 2, ttShort, gDefaultDNGAllocator);
  dng_pixel_buffer b = image.Buffer();
  auto value = [](int32 r, int32 c, uint32 p) { return uint16(p ? 65535 - r : (r * 13 + c) * 457 % 70); };
  for (int32 r = 0; r < 11; ++r)
    for (int32 c = 0; c < 13; ++c)
      for (uint32 p = 0; p < 2; ++p) *b.DirtyPixel_T<uint16>(r, c, p) = value(r, c, p);

  // The area reaches past the image's right and bottom: only pixels inside count.
  const dng_int_rect area(2, 3, 20, 20);
  for (uint32 plane : {0u, 1u}) {
    // A limit of 40 leaves out the plane 0 values from 41 to 69 and the whole of plane 1, whose
    // bins must then all be zero.
    for (uint32 maxValue : {40u, 65535u}) {
      std::vector<uint32> expected(maxValue + 1, 0);
      for (int32 r = 2; r < 11; ++r)
        for (int32 c = 3; c < 13; ++c)
          if (value(r, c, plane) <= maxValue) ++expected[value(r, c, plane)];
      // The bins start as 12345, so a call that adds to them without clearing them first fails.
      std::vector<uint32> counts(maxValue + 1, 12345);
      dng_image_histogram(image, area, counts.data(), maxValue, plane);
      EXPECT_EQ(counts, expected) << plane << " " << maxValue;
    }
  }
}

TEST(ImageHistogramTest, RefusesWhatItCannotCount) {
  dng_simple_image shorts(dng_int_rect(0, 0, 2, 2), 1, ttShort, gDefaultDNGAllocator);
  dng_simple_image bytes(dng_int_rect(0, 0, 2, 2), 1, ttByte, gDefaultDNGAllocator);
  // The 65537 bins leave room even for the refused limit of 65536.
  std::vector<uint32> counts(65537);
  EXPECT_EQ(DngErrorOf([&] { dng_image_histogram(bytes, bytes.Bounds(), counts.data(), 255, 0); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { dng_image_histogram(shorts, shorts.Bounds(), counts.data(), 255, 1); }),
            dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { dng_image_histogram(shorts, shorts.Bounds(), counts.data(), 65536, 0); }),
            dng_error_program);
}

}  // namespace
