#include <gtest/gtest.h>

#include <cstring>

#include "dng/foundation/dng_exception.h"
#include <memory>

#include "dng/foundation/dng_tone_curve.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/simd/wz_encodings.h"
#include "raw/stages/wz_mosaic_info.h"
#include "tests/raw/pipe/MosaicTestImages.h"

namespace mosaic_info_test {

using namespace mosaic_test;

namespace {

wz_mosaic_info Described(uint32 rows, uint32 cols, const uint8* pattern, uint32 planes) {
  wz_mosaic_info info;
  info.fCFAPatternSize = dng_int_point(int32(rows), int32(cols));
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) info.fCFAPattern[r][c] = pattern[r * cols + c];
  info.fColorPlanes = planes;
  for (uint32 p = 0; p < planes; ++p) info.fCFAPlaneColor[p] = uint8(p);
  info.ClassifyPattern();
  return info;
}

TEST(MosaicInfo, ClassifiesPatternsAndPhases) {
  struct Case {
    uint8 cell[4];
    uint32 planes;
    int32 kind, rowPhase, colPhase;
  } cases[] = {{{0, 1, 1, 2}, 3, 1, 0, 0}, {{1, 0, 2, 1}, 3, 1, 0, 1}, {{1, 2, 0, 1}, 3, 1, 1, 0},
               {{2, 1, 1, 0}, 3, 1, 1, 1}, {{0, 0, 1, 2}, 3, 0, 0, 0}, {{1, 0, 3, 2}, 4, 2, 0, 0}};
  for (const Case& c : cases) {
    const wz_mosaic_info info = Described(2, 2, c.cell, c.planes);
    EXPECT_EQ(info.fPatternKind, c.kind);
    EXPECT_EQ(info.fRowPhase, c.rowPhase);
    EXPECT_EQ(info.fColPhase, c.colPhase);
  }
  const wz_mosaic_info four = Described(2, 2, cases[5].cell, 4);
  EXPECT_EQ(four.fPlaneMap[0], 1u);
  EXPECT_EQ(four.fPlaneMap[1], 0u);
  EXPECT_EQ(four.fPlaneMap[2], 3u);
  EXPECT_EQ(four.fPlaneMap[3], 2u);

  // The 6 x 6 layout shifted by one row; it repeats under a shift of three
  // rows and columns, and the smaller row shift wins.
  const uint8 ref[6][6] = {{1, 2, 1, 1, 0, 1}, {0, 1, 0, 2, 1, 2}, {1, 2, 1, 1, 0, 1},
                           {1, 0, 1, 1, 2, 1}, {2, 1, 2, 0, 1, 0}, {1, 0, 1, 1, 2, 1}};
  uint8 shifted[36], scrambled[36];
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) shifted[r * 6 + c] = ref[(r + 1) % 6][c], scrambled[r * 6 + c] = uint8((r * c) % 3);
  const wz_mosaic_info six = Described(6, 6, shifted, 3);
  EXPECT_EQ(six.fPatternKind, 4);
  EXPECT_EQ(six.fRowPhase, 1);
  EXPECT_EQ(six.fColPhase, 0);
  EXPECT_EQ(six.PatternSize(), dng_int_point(6, 6));
  EXPECT_EQ(Described(6, 6, scrambled, 3).fPatternKind, 0);
}

TEST(MosaicInfo, FindsTheOrientationOfStaggeredPatterns) {
  struct Case {
    uint8 pattern[8];
    uint32 layout;
    int32 kind, orientation;
  } cases[] = {{{0, 1, 2, 1, 2, 1, 0, 1}, 2, 3, 0},   // R G B G / B G R G as it stands
               {{1, 0, 1, 2, 1, 2, 1, 0}, 2, 3, 2},   // the same turned half round
               {{0, 1, 2, 1, 2, 1, 0, 1}, 1, 0, 0},   // a rectangular layout is not staggered
               {{0, 0, 2, 1, 2, 1, 0, 1}, 2, 0, 0}};  // not the pattern
  for (const Case& c : cases) {
    wz_mosaic_info info;
    info.fCFAPatternSize = dng_int_point(2, 4);
    for (uint32 k = 0; k < 8; ++k) info.fCFAPattern[k / 4][k % 4] = c.pattern[k];
    info.fColorPlanes = 3;
    for (uint8 p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
    info.fCFALayout = c.layout;
    info.fSrcSize = dng_int_point(48, 64);
    info.ClassifyPattern();
    EXPECT_EQ(info.fPatternKind, c.kind);
    EXPECT_EQ(info.fPatternOrientation, c.orientation);
    if (c.kind == 3) {
      EXPECT_EQ(info.PatternSize(), dng_int_point(2, 4));
    }
  }
}

// G R / B G at the origin: the full-size demosaic reads through views that
// put red at (even, even), and gives what the demosaic gives for the same
// samples placed one column on.
TEST(MosaicInfo, DemosaicsOtherPhasesThroughViews) {
  const uint8 cell[4] = {1, 0, 2, 1};
  wz_mosaic_info info = Described(2, 2, cell, 3);
  const dng_int_rect bounds(0, 0, 40, 60), moved(0, 1, 40, 61);
  const auto placed = Mosaic(moved, SlantedEdge);  // red at its even columns, so G R at its first two
  auto mosaic = Image16(bounds, 1);
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 60; ++c) At(*mosaic, r, c) = At(*placed, r, c + 1);
  wz_host host;
  wz_negative negative(host);
  auto viaInfo = Image16(bounds, 3), direct = Image16(moved, 3);
  info.Interpolate(host, negative, *mosaic, *viaInfo, dng_int_point(1, 1), 0);
  InterpolateBayer(host, *placed, *direct, 0, false, 1.0, wz_bayer_capture{}, dng_vector());
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 60; ++c)
      for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(At(*viaInfo, r, c, p), At(*direct, r, c + 1, p)) << r << "," << c;
}

// Four cell positions feeding planes in another order, reduced 2 x 2.
TEST(MosaicInfo, MapsCellPositionsToTheirPlanes) {
  const uint8 cell[4] = {1, 0, 3, 2};
  wz_mosaic_info info = Described(2, 2, cell, 4);
  const dng_int_rect bounds(0, 0, 8, 8);
  auto mosaic = Image16(bounds, 1);
  for (int32 r = 0; r < 8; ++r)
    for (int32 c = 0; c < 8; ++c) At(*mosaic, r, c) = uint16(1000 * (1 + (r & 1) * 2 + (c & 1)));
  wz_host host;
  wz_negative negative(host);
  auto out = Image16(dng_int_rect(0, 0, 4, 4), 4);
  info.Interpolate(host, negative, *mosaic, *out, dng_int_point(2, 2), 0);
  // Position 0 (value 1000) feeds plane 1, position 1 (2000) plane 0, ...
  EXPECT_EQ(At(*out, 1, 2, 0), 2000);
  EXPECT_EQ(At(*out, 1, 2, 1), 1000);
  EXPECT_EQ(At(*out, 1, 2, 2), 4000);
  EXPECT_EQ(At(*out, 1, 2, 3), 3000);
}

}  // namespace

namespace {

// A four-colour pattern of 2 x 4 sites goes through the plain demosaic and
// the smoothing passes: flat colours come back as the log encoding leaves
// them, everywhere.
TEST(MosaicInfo, SmoothsFourColourPatternsOfOtherSizes) {
  const uint8 pattern[8] = {0, 1, 2, 3, 2, 3, 0, 1};
  wz_mosaic_info info = Described(2, 4, pattern, 4);
  EXPECT_EQ(info.fPatternKind, 0);
  const uint16 values[4] = {3000, 12000, 30000, 50000};
  const dng_int_rect bounds(0, 0, 36, 52);
  auto mosaic = Image16(bounds, 1);
  for (int32 r = 0; r < 36; ++r)
    for (int32 c = 0; c < 52; ++c) At(*mosaic, r, c) = values[pattern[(r % 2) * 4 + c % 4]];
  wz_host host;
  wz_negative negative(host);
  auto out = Image16(bounds, 4);
  info.Interpolate(host, negative, *mosaic, *out, dng_int_point(1, 1), 0);
  for (uint32 p = 0; p < 4; ++p) {
    const uint16 e = uint16(std::lround(log_encode_unit(values[p] / 65535.0) * 65535.0));
    const uint16 expected = uint16(std::lround(log_decode_unit(e / 65535.0) * 65535.0));
    for (int32 r = 0; r < 36; ++r)
      for (int32 c = 0; c < 52; ++c) ASSERT_EQ(At(*out, r, c, p), expected) << r << "," << c << " plane " << p;
  }

  // Smooth planes with their own slopes: the missing colours follow them.
  auto truth = [](int32 r, int32 c, uint32 p) { return 0.15 + 0.15 * p + 0.004 * (p & 1 ? r : c); };
  for (int32 r = 0; r < 36; ++r)
    for (int32 c = 0; c < 52; ++c) At(*mosaic, r, c) = To16(truth(r, c, pattern[(r % 2) * 4 + c % 4]));
  info.Interpolate(host, negative, *mosaic, *out, dng_int_point(1, 1), 0);
  for (int32 r = 6; r < 30; ++r)
    for (int32 c = 6; c < 46; ++c)
      for (uint32 p = 0; p < 4; ++p) ASSERT_NEAR(At(*out, r, c, p) / 65535.0, truth(r, c, p), 0.004) << r << "," << c;
}

}  // namespace

namespace {

TEST(FlareHelpers, MeansLeaveClippedPixelsOut) {
  wz_host host;
  const dng_int_rect bounds(0, 0, 10, 10);
  auto image = Image16(bounds, 3);
  for (int32 r = 0; r < 10; ++r)
    for (int32 c = 0; c < 10; ++c)
      for (uint32 p = 0; p < 3; ++p) At(*image, r, c, p) = uint16(c < 8 ? 6553 * (p + 1) : (p == 1 ? 65535 : 100));
  double fraction = 0;
  const dng_vector means = wz_nonclip_means(host, *image, dng_int_rect(0, 0, 10, 12), 0.98, &fraction);
  for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(means[p], 6553.0 * (p + 1) / 65535.0, 1e-9);
  EXPECT_DOUBLE_EQ(fraction, 80.0 / 120.0);  // of the area asked for
  const dng_vector none = wz_nonclip_means(host, *image, bounds, 0.05);
  EXPECT_EQ(none[0], 1.0);

  wz_negative negative(host);
  wz_image_flare flare;
  EXPECT_THROW(flare.Build(host, negative), dng_exception);
}

// The estimate reads the level for 128 pixels in linear light: a rendered
// file's tone curve is undone, a raw negative's samples are taken as they
// are, and clipped pixels stay out.
TEST(FlareHelpers, EstimateOfLinearLight) {
  const double value = 0.5;
  ASSERT_LT(dng_tone_curve_vwz3_default::Get().EvaluateInverse(value), value - 0.1);
  for (const bool rendered : {false, true}) {
    SCOPED_TRACE(rendered ? "rendered" : "raw");
    wz_host host;
    wz_negative negative(host);
    negative.SetColorChannels(3);
    negative.SetRendered(rendered);
    auto image = Image16(dng_int_rect(0, 0, 300, 400), 3);
    for (int32 r = 0; r < 300; ++r)
      for (int32 c = 0; c < 400; ++c)
        for (uint32 p = 0; p < 3; ++p) At(*image, r, c, p) = c < 300 ? To16(value * (1.0 - 0.2 * p)) : 65535;
    negative.SetStage3Image(std::move(image));
    wz_image_flare flare;
    EXPECT_EQ(flare.Build(host, negative), 1u);  // 200 x 150
    ASSERT_EQ(flare.fMeans.Count(), 3u);
    // The curve is undone keeping the hue: the largest and smallest
    // channels go through its inverse, the middle one stays between them.
    for (uint32 p : {0u, 2u}) {
      const double v = value * (1.0 - 0.2 * p);
      EXPECT_NEAR(flare.fMeans[p], rendered ? dng_tone_curve_vwz3_default::Get().EvaluateInverse(v) : v, 2e-3) << p;
    }
    if (rendered) {
      EXPECT_GT(flare.fMeans[1], flare.fMeans[2]);
      EXPECT_LT(flare.fMeans[1], flare.fMeans[0]);
    } else {
      EXPECT_NEAR(flare.fMeans[1], value * 0.8, 2e-3);
    }
    EXPECT_EQ(flare.fAmount, 0.04);
  }
}

TEST(FlareHelpers, NumericFunctions) {
  EXPECT_NEAR(wz_log_encode(0.5), 0.9286, 1e-4);
  EXPECT_NEAR(wz_log_encode(0.0), 0.0, 1e-12);
  EXPECT_NEAR(wz_log_encode(1.0), 1.0, 1e-12);
  dng_vector a(2), b(2), c(3);
  a[0] = 1, a[1] = 2, b[0] = 3, b[1] = 6;
  const dng_vector m = wz_lerp_vectors(a, 0.25, b);
  EXPECT_DOUBLE_EQ(m[0], 1.5);
  EXPECT_DOUBLE_EQ(m[1], 3.0);
  EXPECT_THROW(wz_lerp_vectors(a, 0.5, c), dng_exception);
}

}  // namespace

}  // namespace mosaic_info_test
