#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_square_demosaic.h"
#include "raw/simd/wz_encodings.h"
#include "tests/raw/pipe/MosaicTestImages.h"

using namespace mosaic_test;

namespace {

// Plane p of the cell at (row & 1, col & 1) in image coordinates.
uint32 CellPlane(int32 r, int32 c) { return uint32(r & 1) * 2 + uint32(c & 1); }

// What a value becomes through the 16-bit log encoding and back.
uint16 ThroughEncoding(uint16 v) {
  const uint16 e = v >= 65535 ? 65535 : uint16(std::lround(log_encode_unit(v / 65535.0) * 65535.0));
  return uint16(std::lround(std::min(std::max(log_decode_unit(e / 65535.0), 0.0), 1.0) * 65535.0));
}

TEST(RowBuffers, StepsAvoidAliasAndTheRingRotates) {
  EXPECT_EQ(ChooseRowStep(1000, 120, 16), 1072u);
  EXPECT_EQ(ChooseRowStep(1000, 10, 16), 1008u);
  wz_row_buffers ring;
  ring.Allocate(gDefaultDNGAllocator, 3, 2, 100, 16, 16, 16);
  uint8* a = ring.Row(0);
  uint8* b = ring.Row(1);
  uint8* c = ring.Row(2);
  EXPECT_EQ(b - a, 2 * ring.Step());
  ring.RotateRowPointers(3);
  EXPECT_EQ(ring.Row(0), c);
  EXPECT_EQ(ring.Row(1), a);
  EXPECT_EQ(ring.Row(2), b);
  EXPECT_EQ(*ring.SubRow(1, 1), 0);  // zero-filled
}

TEST(SquareDemosaic, ThresholdFollowsTheLevelWithinItsRange) {
  const auto src = Image16(dng_int_rect(0, 0, 4, 4), 1);
  auto dst = Image16(dng_int_rect(0, 0, 4, 4), 4);
  const std::pair<double, uint32> cases[] = {{0.5, 2048}, {1.0, 2048}, {8.0, 16384}, {10.0, 16384}, {2.0, 4096}};
  for (auto [level, threshold] : cases) EXPECT_EQ(wz_square_interpolator(*src, *dst, 0, level).Threshold(), threshold);
  auto three = Image16(dng_int_rect(0, 0, 4, 4), 3);
  EXPECT_THROW(wz_square_interpolator(*src, *three, 0, 1.0), dng_exception);
}

// Each cell position keeps its value everywhere, up to the edges, at any
// phase and for odd sizes.
TEST(SquareDemosaic, FlatFieldsComeBackExactly) {
  const uint16 values[4] = {1000, 20000, 40000, 65535};
  wz_host host;
  for (const dng_int_rect bounds : {dng_int_rect(0, 0, 37, 51), dng_int_rect(1, 3, 40, 60), dng_int_rect(0, 0, 2, 2)}) {
    auto mosaic = Image16(bounds, 1);
    for (int32 r = bounds.t; r < bounds.b; ++r)
      for (int32 c = bounds.l; c < bounds.r; ++c) At(*mosaic, r, c) = values[CellPlane(r, c)];
    auto out = Image16(bounds, 4);
    InterpolateSquare(host, *mosaic, *out, 0, 1.0);
    for (int32 r = bounds.t; r < bounds.b; ++r)
      for (int32 c = bounds.l; c < bounds.r; ++c)
        for (uint32 p = 0; p < 4; ++p) ASSERT_EQ(At(*out, r, c, p), ThroughEncoding(values[p])) << r << "," << c;
  }
}

// A smooth scene with a different gradient per cell position: the missing
// positions are filled from their own samples, not mixed.
TEST(SquareDemosaic, FollowsSmoothPlanesAndCleansDefects) {
  const dng_int_rect bounds(0, 0, 64, 80);
  auto truth = [](int32 r, int32 c, uint32 p) { return 0.2 + 0.1 * p + 0.003 * (p & 1 ? r : c) + 0.001 * (r + c); };
  auto mosaic = Image16(bounds, 1);
  for (int32 r = 0; r < 64; ++r)
    for (int32 c = 0; c < 80; ++c) At(*mosaic, r, c) = To16(truth(r, c, CellPlane(r, c)));
  At(*mosaic, 30, 40) = 65535;  // a hot photosite
  wz_host host;
  auto out = Image16(bounds, 4);
  InterpolateSquare(host, *mosaic, *out, 0, 1.0);
  for (int32 r = 4; r < 60; ++r)
    for (int32 c = 4; c < 76; ++c)
      for (uint32 p = 0; p < 4; ++p) ASSERT_NEAR(At(*out, r, c, p) / 65535.0, truth(r, c, p), 0.004) << r << "," << c;
}

}  // namespace
