// The calibration read's demosaic of a Bayer mosaic fills each colour from
// that colour's samples only: red and blue ramps come out as ramps however
// green's edges run, in every 2 x 2 phase the mosaic's description gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/stages/wz_mosaic_info.h"
#include "tests/raw/pipe/MosaicTestImages.h"

using namespace mosaic_test;

namespace {

// Red rises along the rows, blue down the columns, green steps sharply.
uint16 SceneAt(int32 plane, int32 r, int32 c) {
  if (plane == 0) return uint16(4000 + 300 * c);
  if (plane == 2) return uint16(9000 + 250 * r);
  return c < 21 ? 2000 : 60000;
}

}  // namespace

// A 2 x 2 Bayer mosaic of the colours `pattern` gives in row order.
wz_mosaic_info BayerInfo(const uint8 (&pattern)[4]) {
  wz_mosaic_info info;
  info.fCFAPatternSize = dng_int_point(2, 2);
  for (int k = 0; k < 4; ++k) info.fCFAPattern[k / 2][k % 2] = pattern[k];
  info.fColorPlanes = 3;
  for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
  info.ClassifyPattern();
  return info;
}

TEST(BayerApart, EachColourComesFromItsOwnSamplesInEveryPhase) {
  // RGGB, GRBG, GBRG, BGGR from the origin.
  const uint8 patterns[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  const dng_int_rect bounds(0, 0, 30, 44);
  for (int phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(phase);
    wz_mosaic_info info = BayerInfo(patterns[phase]);
    ASSERT_EQ(info.fPatternKind, 1);
    auto mosaic = Image16(bounds, 1);
    for (int32 r = 0; r < 30; ++r)
      for (int32 c = 0; c < 44; ++c) At(*mosaic, r, c) = SceneAt(patterns[phase][(r & 1) * 2 + (c & 1)], r, c);

    for (const bool apart : {true, false}) {
      wz_host host;
      host.SetKeepsColoursApart(apart);
      wz_negative negative(host);
      auto out = Image16(bounds, 3);
      info.Interpolate(host, negative, *mosaic, *out, dng_int_point(1, 1), 0);
      int worst = 0;
      // Inside the frame, where every colour has samples on both sides.
      for (int32 r = 2; r < 28; ++r)
        for (int32 c = 2; c < 42; ++c) {
          for (const uint32 p : {0u, 2u}) worst = std::max(worst, std::abs(int(At(*out, r, c, p)) - SceneAt(p, r, c)));
          if (patterns[phase][(r & 1) * 2 + (c & 1)] == 1) {
            EXPECT_EQ(At(*out, r, c, 1), SceneAt(1, r, c)) << r << "," << c;
          }
        }
      if (apart) {
        EXPECT_LE(worst, 1);
      } else {
        // The engine's own demosaic draws green's step into red and blue.
        EXPECT_GT(worst, 1000);
      }
    }
  }
}

// A render's source for a lens profile's colour correction: the picture the
// engine's demosaic made, with red and blue taken again from their own
// samples (read back from that picture) and the demosaic's green kept; a
// record of an older picture gives nothing.
TEST(BayerApart, ARenderTakesRedAndBlueAgainFromTheEngineDemosaicsPicture) {
  const uint8 patterns[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  const dng_int_rect bounds(0, 0, 30, 44);
  for (int phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(phase);
    wz_mosaic_info info = BayerInfo(patterns[phase]);
    const auto colourAt = [&](int32 r, int32 c) { return patterns[phase][(r & 1) * 2 + (c & 1)]; };
    auto mosaic = Image16(bounds, 1);
    for (int32 r = 0; r < 30; ++r)
      for (int32 c = 0; c < 44; ++c) At(*mosaic, r, c) = SceneAt(colourAt(r, c), r, c);

    wz_host host;
    wz_negative negative(host);
    auto made = Image16(bounds, 3);
    info.Interpolate(host, negative, *mosaic, *made, dng_int_point(1, 1), 0);
    // The record names the stage-3 image the read sets next.
    EXPECT_EQ(negative.BayerOrigin(), nullptr);
    const dng_simple_image& stage3 = *made;
    negative.SetStage3Image(std::move(made));
    ASSERT_NE(negative.BayerOrigin(), nullptr);
    const wz_bayer_origin origin = *negative.BayerOrigin();

    const wz_image_bayer_samples samples(stage3, origin.fPhase);
    auto read = Image16(bounds, 1);
    dng_pixel_buffer buffer = read->Buffer();
    samples.Get(buffer);
    const std::unique_ptr<dng_image> apart = wz_apart_bayer_image(host, negative, stage3, origin);
    ASSERT_NE(apart, nullptr);
    auto out = Image16(bounds, 3);
    buffer = out->Buffer();
    apart->Get(buffer);
    int worstSample = 0, worstColour = 0, worstGreen = 0;
    for (int32 r = 0; r < 30; ++r)
      for (int32 c = 0; c < 44; ++c) {
        worstSample = std::max(worstSample, std::abs(int(At(*read, r, c)) - At(*mosaic, r, c)));
        worstGreen = std::max(worstGreen, std::abs(int(At(*out, r, c, 1)) - At(stage3, r, c, 1)));
        if (r < 2 || c < 2 || r >= 28 || c >= 42) continue;
        for (const uint32 p : {0u, 2u})
          worstColour = std::max(worstColour, std::abs(int(At(*out, r, c, p)) - SceneAt(p, r, c)));
      }
    // The demosaic's log coding rounds its photosites by a few codes.
    EXPECT_LE(worstSample, 4);
    EXPECT_LE(worstColour, 4);
    EXPECT_EQ(worstGreen, 0);

    // Another picture in its place: the record no longer holds.
    negative.SetStage3Image(Image16(bounds, 3));
    EXPECT_EQ(negative.BayerOrigin(), nullptr);
    EXPECT_EQ(wz_apart_bayer_image(host, negative, *negative.Stage3Image(), origin), nullptr);
  }
}

// With a lens profile's colour map, red and blue taken again from their own
// samples carry green's detail (green less green as sparse as the colour's
// own samples) where green's light of the same point lies: fine detail, as
// a chart's edges and texture have, comes back in them as in green instead
// of staying as soft as their samples are sparse.
TEST(BayerApart, RedAndBlueTakenAgainCarryGreensOwnDetail) {
  const uint8 rggb[4] = {0, 1, 1, 2};
  const dng_int_rect bounds(0, 0, 30, 44);
  wz_mosaic_info info = BayerInfo(rggb);
  auto mosaic = Image16(bounds, 1);
  // Neutral bands six pixels apart, slanted across the rows.
  for (int32 r = 0; r < 30; ++r)
    for (int32 c = 0; c < 44; ++c)
      At(*mosaic, r, c) = uint16(27500 + 20000 * std::sin(2 * 3.14159265 * (c + 0.6 * r) / 6.0));
  wz_host host;
  wz_negative negative(host);
  auto made = Image16(bounds, 3);
  info.Interpolate(host, negative, *mosaic, *made, dng_int_point(1, 1), 0);
  const dng_simple_image& stage3 = *made;
  negative.SetStage3Image(std::move(made));
  ASSERT_NE(negative.BayerOrigin(), nullptr);
  const wz_bayer_origin origin = *negative.BayerOrigin();
  // Green from its own samples only.
  wz_host apartHost;
  apartHost.SetKeepsColoursApart(true);
  wz_negative apartNegative(apartHost);
  auto own = Image16(bounds, 3);
  info.Interpolate(apartHost, apartNegative, *mosaic, *own, dng_int_point(1, 1), 0);
  // A map that moves no colour: green's point is each colour's own.
  const std::function<void(int32, float*, float*, uint32)> still = [](int32, float*, float*, uint32) {};
  const auto take = [&](const std::function<void(int32, float*, float*, uint32)>* map) {
    const std::unique_ptr<dng_image> apart = wz_apart_bayer_image(host, negative, stage3, origin, map);
    auto out = Image16(bounds, 3);
    if (apart) {
      dng_pixel_buffer buffer = out->Buffer();
      apart->Get(buffer);
    }
    return out;
  };
  const auto with = take(&still), without = take(nullptr);
  // What the detail adds to red and blue follows green's own fine detail
  // (the demosaic's green less green from its own samples).
  int detail = 0, added = 0;
  double sumGreen = 0, sumAdded = 0, sumGreen2 = 0, sumAdded2 = 0, sumBoth = 0;
  int n = 0;
  for (int32 r = 3; r < 27; ++r)
    for (int32 c = 3; c < 41; ++c) {
      const int green = int(At(stage3, r, c, 1)) - int(At(*own, r, c, 1));
      detail = std::max(detail, std::abs(green));
      for (const uint32 p : {0u, 2u}) {
        const int more = int(At(*with, r, c, p)) - int(At(*without, r, c, p));
        added = std::max(added, std::abs(more));
        sumGreen += green, sumAdded += more, sumGreen2 += double(green) * green, sumAdded2 += double(more) * more;
        sumBoth += double(green) * more, ++n;
      }
    }
  const double cov = sumBoth / n - (sumGreen / n) * (sumAdded / n);
  const double sd =
      std::sqrt((sumGreen2 / n - (sumGreen / n) * (sumGreen / n)) * (sumAdded2 / n - (sumAdded / n) * (sumAdded / n)));
  EXPECT_GT(detail, 2000);
  EXPECT_GT(added, 1000);
  // Not one for one: green is made sparse on each colour's own lattice.
  EXPECT_GT(cov / sd, 0.4) << "detail added to red and blue against green's";
}
