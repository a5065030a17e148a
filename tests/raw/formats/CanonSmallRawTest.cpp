// Canon small-raw conversion: the six kinds on single pixels, the clamps,
// odd columns at a tile's left edge, the chroma smoothing, and identical
// output whatever the number of workers.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/formats/wz_canon_small_raw.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/ThreadedDngHost.h"

namespace {

using Pixel = std::array<uint16, 3>;

std::unique_ptr<dng_image> Image(uint32 width, uint32 height) {
  return std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(height), int32(width)), 3, ttShort,
                                            gDefaultDNGAllocator);
}

void Set(dng_image& image, uint32 row, uint32 col, const Pixel& p) {
  dng_pixel_buffer b = static_cast<dng_simple_image&>(image).Buffer();  // a view of the image's memory
  for (uint32 plane = 0; plane < 3; ++plane) *b.DirtyPixel_T<uint16>(int32(row), int32(col), plane) = p[plane];
}

Pixel At(const dng_image& image, uint32 row, uint32 col) {
  const auto& b = static_cast<const dng_simple_image&>(image).Buffer();
  Pixel p;
  for (uint32 plane = 0; plane < 3; ++plane) p[plane] = *b.ConstPixel_T<uint16>(int32(row), int32(col), plane);
  return p;
}

// A 2 x 2 image of one luma and chroma, converted.
Pixel Convert(const Pixel& ycc, uint32 kind) {
  dng_host host;
  std::unique_ptr<dng_image> image = Image(2, 2);
  for (uint32 r = 0; r < 2; ++r)
    for (uint32 c = 0; c < 2; ++c) Set(*image, r, c, ycc);
  wz_canon_small_raw_to_rgb(image, host, kind, false);
  return At(*image, 0, 0);
}

std::unique_ptr<dng_image> Noise(uint32 width, uint32 height, uint32 seed) {
  std::mt19937 rng(seed);
  std::unique_ptr<dng_image> image = Image(width, height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c)
      Set(*image, r, c, {uint16(rng() % 0x4000), uint16(0x3000 + rng() % 0x2000), uint16(0x3000 + rng() % 0x2000)});
  return image;
}

TEST(CanonSmallRaw, KindsAndClamps) {
  const Pixel grey{1000, 0x4000, 0x4000};
  EXPECT_EQ(Convert(grey, 6), (Pixel{1000, 1000, 1000}));
  EXPECT_EQ(Convert(grey, 1), (Pixel{488, 488, 488}));
  EXPECT_EQ(Convert(grey, 5), (Pixel{1005, 996, 1007}));  // rounding term 4: q1 = q2 = 4
  EXPECT_EQ(Convert(grey, 2), (Pixel{1011, 992, 1014}));  // 8
  EXPECT_EQ(Convert(grey, 3), (Pixel{1022, 984, 1028}));  // 16
  EXPECT_EQ(Convert(grey, 4), (Pixel{1008, 994, 1010}));  // 6

  // Chroma far below zero pulls red and blue under 0; far above, over 0x3FFF.
  const Pixel dark = Convert({0, 0, 0}, 6), bright = Convert({0x3FFF, 0x7FFF, 0x7FFF}, 6);
  EXPECT_EQ(dark[0], 0);
  EXPECT_EQ(dark[2], 0);
  EXPECT_EQ(bright[0], 0x3FFF);
  EXPECT_EQ(bright[2], 0x3FFF);

  dng_host host;
  std::unique_ptr<dng_image> image = Image(2, 2);
  EXPECT_EQ(DngErrorOf([&] { wz_canon_small_raw_to_rgb(image, host, 7, false); }), dng_error_bad_format);
}

TEST(CanonSmallRaw, OddColumnsAndSmoothedChroma) {
  // An odd column takes the mean chroma of its neighbours; with smoothing an
  // even row first takes the mean of its chroma and the row above's.
  dng_host host;
  std::unique_ptr<dng_image> image = Image(4, 4);
  for (uint32 r = 0; r < 4; ++r)
    for (uint32 c = 0; c < 4; ++c) Set(*image, r, c, {2000, uint16(0x4000 + 100 * c), uint16(0x4000 + 10 * r)});
  std::unique_ptr<dng_image> plain = image->Clone();
  wz_canon_small_raw_to_rgb(plain, host, 6, false);
  EXPECT_EQ(At(*plain, 1, 1)[2], 2000 + 100);  // blue = Y + mean of chroma 0 and 200
  EXPECT_EQ(At(*plain, 1, 1)[0], 2000 + 10);   // red = Y + p2 of row 1
  wz_canon_small_raw_to_rgb(image, host, 6, true);
  EXPECT_EQ(At(*image, 2, 0)[0], 2000 + 15);  // (10 + 20 + 1) / 2 in row 2
  EXPECT_EQ(At(*image, 1, 0)[0], 2000 + 10);  // odd rows stay

  // Tiles whose left edge is an odd column read the neighbour their source
  // area adds: the same as the whole image converted at once.
  std::unique_ptr<dng_image> source = Noise(128, 16, 3);
  std::unique_ptr<dng_image> whole = source->Clone();
  wz_canon_small_raw_to_rgb(whole, host, 4, false);
  std::unique_ptr<dng_image> tiled = Image(128, 16);
  wz_pipe pipe;
  pipe.SetFixedTileSize(32);
  pipe.AppendStage(new wz_stage_get_image(*source), true);
  pipe.AppendStage(new wz_stage_canon_ycc2rgb(4), true);
  pipe.AppendStage(new wz_stage_put_image(tiled.get(), false), true);
  pipe.PrepareAndRun(host, dng_int_rect(0, 33, 16, 127));
  for (uint32 r = 0; r < 16; ++r)
    for (uint32 c = 33; c < 127; ++c) ASSERT_EQ(At(*tiled, r, c), At(*whole, r, c)) << r << ", " << c;
}

TEST(CanonSmallRaw, WorkersDoNotChangeTheOutput) {
  std::unique_ptr<dng_image> one = Noise(900, 300, 7);
  std::unique_ptr<dng_image> eight = one->Clone();
  kestrin_test::ThreadedDngHost single(1), many(8);
  wz_canon_small_raw_to_rgb(one, single, 4, true);
  wz_canon_small_raw_to_rgb(eight, many, 4, true);
  const auto& a = static_cast<const dng_simple_image&>(*one).Buffer();
  const auto& b = static_cast<const dng_simple_image&>(*eight).Buffer();
  EXPECT_EQ(a.MaxDifference(b, one->Bounds(), 0, 3), 0.0);
}

}  // namespace
