// The calibration read's demosaic of a Bayer mosaic fills each colour from
// that colour's samples only: red and blue ramps come out as ramps however
// green's edges run, in every 2 x 2 phase the mosaic's description gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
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

TEST(BayerApart, EachColourComesFromItsOwnSamplesInEveryPhase) {
  // RGGB, GRBG, GBRG, BGGR from the origin.
  const uint8 patterns[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  const dng_int_rect bounds(0, 0, 30, 44);
  for (int phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(phase);
    wz_mosaic_info info;
    info.fCFAPatternSize = dng_int_point(2, 2);
    for (int k = 0; k < 4; ++k) info.fCFAPattern[k / 2][k % 2] = patterns[phase][k];
    info.fColorPlanes = 3;
    for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
    info.ClassifyPattern();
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
