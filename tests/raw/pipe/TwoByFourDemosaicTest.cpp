// The two-by-four layout's full-size demosaic: flat fields come out as the
// log encoding leaves them, scenes sampled on the staggered grid (by
// tests/data/raw/bayer_scenes.py) come back close to the truth and without
// shift, defects are cleaned but points of light kept, and tiles do not
// show (the routing is checked with the reductions'). Raw converters
// turn this layout by 45 degrees, so no peer's result lies on the same grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_fuji_demosaic.h"
#include "raw/simd/wz_encodings.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/raw/pipe/PeerImageFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace mosaic_test;

namespace {

// 0 red, 1 green, 2 blue at source (row, column).
uint32 Colour(int32 r, int32 c) {
  static constexpr uint32 kCell[2][4] = {{0, 1, 2, 1}, {2, 1, 0, 1}};
  return kCell[((r % 2) + 2) % 2][((c % 4) + 4) % 4];
}

std::unique_ptr<dng_simple_image> Flat(const dng_int_rect& bounds, const uint16 (&rgb)[3]) {
  auto image = Image16(bounds, 1);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) At(*image, r, c) = rgb[Colour(r, c)];
  return image;
}

dng_int_rect Doubled(const dng_int_rect& src) { return dng_int_rect(2 * src.t, src.l, 2 * src.b, src.r); }

// What the 16-bit log encoding and its inverse leave of a value.
uint16 RoundTrip(uint16 v) {
  const uint16 e = v >= 65535 ? 65535 : uint16(std::lround(log_encode_unit(v / 65535.0) * 65535.0));
  return uint16(std::lround(std::fmin(std::fmax(log_decode_unit(e / 65535.0), 0.0), 1.0) * 65535.0));
}

// Heights not a multiple of 4 are worked over the next one; bounds off the
// origin start the pattern at the image's own coordinates.
TEST(TwoByFourDemosaic, FlatFieldsComeOutAsTheEncodingLeavesThem) {
  const uint16 colours[][3] = {{40632, 20316, 7864}, {0, 0, 0}, {65535, 65535, 65535}, {66, 32768, 58982}};
  const dng_int_rect areas[] = {dng_int_rect(0, 0, 24, 52), dng_int_rect(0, 0, 13, 37), dng_int_rect(3, 5, 30, 61)};
  wz_host host;
  for (const auto& colour : colours)
    for (const dng_int_rect& src : areas) {
      const auto mosaic = Flat(src, colour);
      const dng_int_rect bounds = Doubled(src);
      auto out = Image16(bounds, 3);
      InterpolateFuji(host, *mosaic, *out, 0);
      for (int32 r = bounds.t; r < bounds.b; ++r)
        for (int32 c = bounds.l; c < bounds.r; ++c)
          for (uint32 p = 0; p < 3; ++p)
            ASSERT_EQ(At(*out, r, c, p), RoundTrip(colour[p])) << colour[0] << " at " << r << "," << c << " " << p;
    }
}

// A single hot or dead sample is replaced by its neighbours' mean; a point
// of light that the nearest samples of the other colours share is kept.
TEST(TwoByFourDemosaic, CleansDefectsButKeepsPointsOfLight) {
  const uint16 grey[3] = {20000, 20000, 20000};
  const dng_int_rect src(0, 0, 40, 48);
  wz_host host;
  struct Case {
    int32 row, col;
    uint16 value;
    bool shared;  // the four nearest samples are as bright
    bool kept;
  };
  const Case cases[] = {{20, 24, 65535, false, false},
                        {21, 25, 65535, false, false},
                        {20, 25, 0, false, false},
                        {20, 24, 65535, true, true}};
  for (const Case& c : cases) {
    auto mosaic = Flat(src, grey);
    At(*mosaic, c.row, c.col) = c.value;
    if (c.shared) {
      const int32 other = (c.col & 1) ? c.row - 1 : c.row + 1;
      for (int32 dc : {-1, 1}) At(*mosaic, c.row, c.col + dc) = At(*mosaic, other, c.col + dc) = c.value;
    }
    auto out = Image16(Doubled(src), 3);
    InterpolateFuji(host, *mosaic, *out, 0);
    const int32 gridRow = 2 * c.row + ((c.col & 1) ? 0 : 1);
    const uint16 centre = At(*out, gridRow, c.col, Colour(c.row, c.col));
    if (c.kept) {
      EXPECT_GT(centre, 50000) << c.row << "," << c.col;
    } else {
      int32 worst = 0;
      for (int32 r = 0; r < 80; ++r)
        for (int32 col = 0; col < 48; ++col)
          for (uint32 p = 0; p < 3; ++p) worst = std::max(worst, std::abs(int32(At(*out, r, col, p)) - 20000));
      EXPECT_LE(worst, 2) << c.row << "," << c.col;
    }
  }
}

// The passes follow image coordinates: the tiling changes nothing.
TEST(TwoByFourDemosaic, TilesDoNotShowInTheResult) {
  const dng_int_rect src(1, 3, 61, 103);
  auto mosaic = Image16(src, 1);
  for (int32 r = src.t; r < src.b; ++r)
    for (int32 c = src.l; c < src.r; ++c) At(*mosaic, r, c) = uint16((r * 7919 + c * 104729) % 60000 + 2000);
  wz_host host;
  std::unique_ptr<dng_simple_image> results[2];
  const int32 tiles[2] = {16, 256};
  for (int i = 0; i < 2; ++i) {
    results[i] = Image16(Doubled(src), 3);
    struct Tiled : wz_fuji_interpolator {
      Tiled(const dng_image& s, dng_image& d, int32 tile) : wz_fuji_interpolator(s, d, 0) {
        fMaxTileSize = dng_int_point(tile, tile);
      }
    } task(*mosaic, *results[i], tiles[i]);
    host.PerformAreaTask(task, dng_int_rect(2, 0, 124, 104));
  }
  const dng_int_rect bounds = Doubled(src);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*results[0], r, c, p), At(*results[1], r, c, p)) << r << "," << c;
}

// Scenes sampled on the staggered grid: the PSNR against the truth is
// printed, held above a floor a little under today's figures (the grid
// samples half the positions of the truth, so sharp detail aliases), and
// falls when the result is shifted.
TEST(TwoByFourDemosaic, ScenesComeBackCloseToTheTruthWithoutShift) {
  constexpr int32 kWidth = 256, kHeight = 96, kBorder = 16;
  kestrin_test::TempFolder dir("kestrin-two-by-four");
  const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/bayer_scenes.py";
  wz_host host;
  struct Scene {
    const char* name;
    double floor;
  };
  for (const Scene& scene :
       {Scene{"gradients", 80.0}, Scene{"edge", 35.0}, Scene{"zone", 16.0}, Scene{"chart", 18.0}}) {
    ASSERT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", script, dir.Path().string(), std::to_string(kWidth),
                                        std::to_string(kHeight), "2x4", scene.name}),
              0);
    const std::vector<uint16> truth = peer_images::ReadLE16(dir / "truth.rgb");
    const std::vector<uint16> raw = peer_images::ReadLE16(dir / "mosaic.u16");
    ASSERT_EQ(raw.size(), size_t(kWidth) * kHeight);
    const dng_int_rect src(0, 0, kHeight, kWidth);
    auto mosaic = Image16(src, 1);
    for (int32 r = 0; r < kHeight; ++r)
      for (int32 c = 0; c < kWidth; ++c) At(*mosaic, r, c) = raw[size_t(r) * kWidth + c];
    auto image = Image16(Doubled(src), 3);
    InterpolateFuji(host, *mosaic, *image, 0);
    std::vector<uint16> ours(truth.size());
    for (int32 r = 0; r < 2 * kHeight; ++r)
      for (int32 c = 0; c < kWidth; ++c)
        for (uint32 p = 0; p < 3; ++p) ours[(size_t(r) * kWidth + c) * 3 + p] = At(*image, r, c, p);
    const bool grey = std::string(scene.name) == "zone" || std::string(scene.name) == "chart";
    auto measure = [&](int32 dr, int32 dc) {
      return peer_images::Measure(ours, truth, kWidth, 2 * kHeight, kBorder, grey, dr, dc);
    };
    const peer_images::Figures o = measure(0, 0);
    std::printf("%-9s PSNR %6.2f dB  false colour %7.1f  zipper %7.1f\n", scene.name, o.psnr, o.falseColour, o.zipper);
    EXPECT_GE(o.psnr, scene.floor) << scene.name;
    for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
      EXPECT_GT(o.psnr, measure(dr, dc).psnr) << scene.name << " shifted " << dr << "," << dc;
  }
}

TEST(TwoByFourDemosaic, RefusesWhatItCannotRead) {
  wz_host host;
  const uint16 grey[3] = {1000, 1000, 1000};
  const auto mosaic = Flat(dng_int_rect(0, 0, 8, 8), grey);
  auto onePlane = Image16(dng_int_rect(0, 0, 16, 8), 1);
  EXPECT_THROW(InterpolateFuji(host, *mosaic, *onePlane, 0), dng_exception);
  auto out = Image16(dng_int_rect(0, 0, 16, 8), 3);
  EXPECT_THROW(InterpolateFuji(host, *mosaic, *out, 1), dng_exception);
  dng_simple_image floats(dng_int_rect(0, 0, 16, 8), 3, ttFloat, gDefaultDNGAllocator);
  EXPECT_THROW(InterpolateFuji(host, *mosaic, floats, 0), dng_exception);
}

}  // namespace
