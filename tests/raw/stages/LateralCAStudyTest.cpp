// The lateral chromatic-aberration study: its row kernels, the per-tile
// unclipped means and the shift stage, down to the shifts it measures on
// planes magnified about the centre.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "raw/stages/wz_mosaic_info.h"
#include "raw/stages/wz_stage_non_clip_means.h"
#include "raw/stages/wz_stage_study_ca.h"
#include "tests/raw/stages/LateralCAScene.h"

using namespace raw_stages_test;

namespace {

// One sample row of the three-plane kernel.
struct ca_sample {
  float a = 0.5f, b = 0.52f, c = 0.49f;
  float colA = 0.1f, gCol = 0.3f, colC = -0.2f;
  float rowA = 0.05f, gRow = 0.2f, rowC = 0.0f;
};

struct ca_row_args {
  float off[3] = {};
  float inc[3] = {};
  float k[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float kInc[4] = {};
  float dCol = 3.0f, dRow = 4.0f;
  float hi = 1.0f, lo = 0.0f;
  float maxDisp2 = 16.0f, minGrad = 1e-5f;
};

std::vector<float> Fit3(const std::vector<ca_sample>& row, const ca_row_args& x) {
  std::vector<float> planes[9];
  for (const ca_sample& s : row) {
    const float v[9] = {s.a, s.b, s.c, s.colA, s.gCol, s.colC, s.rowA, s.gRow, s.rowC};
    for (uint32 i = 0; i < 9; ++i) planes[i].push_back(v[i]);
  }
  std::vector<float> sums(32, 0.0f);
  gWZRawKernelTable.AccumulateLateralCAFit32(
      planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), planes[4].data(), planes[5].data(),
      planes[6].data(), planes[7].data(), planes[8].data(), uint32(row.size()), x.off[0], x.off[1], x.off[2], x.hi,
      x.lo, x.k[0], x.k[1], x.k[2], x.k[3], x.dCol, x.dRow, x.inc[0], x.inc[1], x.inc[2], x.kInc[0], x.kInc[1],
      x.kInc[2], x.kInc[3], x.maxDisp2, x.minGrad, sums.data());
  return sums;
}

// The sums one accepted part adds: k_j x part x weight, then k_j x weight.
void ExpectGroup(const std::vector<float>& sums, uint32 group, const float k[4], float part, float weight) {
  for (uint32 j = 0; j < 4; ++j) {
    EXPECT_NEAR(sums[8 * group + j], k[j] * part * weight, 1e-7f) << "group " << group << " corner " << j;
    EXPECT_NEAR(sums[8 * group + 4 + j], k[j] * weight, 1e-7f) << "group " << group << " corner " << j;
  }
}

}  // namespace

// Direction (0.6, 0.8) towards the centre: A's radial gradient 0.1 and its
// level 0.02 below the reference give a shift of 0.2; C's gradient -0.12
// and level 0.03 below give -0.25. Weights from the reference's gradients.
TEST(LateralCAKernels, OneSampleSplitsTheRadialShiftsIntoWeightedParts) {
  const ca_row_args x;
  const std::vector<float> sums = Fit3({ca_sample()}, x);
  ExpectGroup(sums, 0, x.k, 0.2f * 0.6f, 0.09f);
  ExpectGroup(sums, 1, x.k, 0.2f * 0.8f, 0.04f);
  ExpectGroup(sums, 2, x.k, -0.25f * 0.6f, 0.09f);
  ExpectGroup(sums, 3, x.k, -0.25f * 0.8f, 0.04f);
}

TEST(LateralCAKernels, RejectedSamplesAddNothingButTheRowStillAdvances) {
  ca_row_args x;
  x.inc[0] = 0.001f;
  x.kInc[1] = 0.05f;
  ca_sample high;
  high.c = 1.5f;  // beyond hi in one plane
  const std::vector<float> two = Fit3({high, ca_sample()}, x);
  ca_row_args advanced = x;
  advanced.off[0] += 0.001f;
  advanced.k[1] += 0.05f;
  advanced.dCol -= 1.0f;
  const std::vector<float> one = Fit3({ca_sample()}, advanced);
  for (uint32 i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(two[i], one[i]) << i;

  ca_sample nan;
  nan.a = std::nanf("");
  for (const float s : Fit3({nan}, x)) EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(Fit3({}, x), std::vector<float>(32, 0.0f));
}

// A flat area pushes the gradient to the floor: a level difference becomes
// a shift far beyond the limit, equal levels a shift of 0, which counts.
// A part whose square equals the limit is left out.
TEST(LateralCAKernels, FlatAreasAndTheShiftLimit) {
  ca_row_args x;
  ca_sample flat;
  flat.colA = flat.rowA = flat.colC = flat.rowC = 0.0f;
  flat.c = flat.b;
  const std::vector<float> sums = Fit3({flat}, x);
  for (uint32 g = 0; g < 2; ++g)
    for (uint32 i = 0; i < 8; ++i) EXPECT_EQ(sums[8 * g + i], 0.0f);
  ExpectGroup(sums, 2, x.k, 0.0f, 0.09f);
  ExpectGroup(sums, 3, x.k, 0.0f, 0.04f);

  // Straight down to the centre, A's shift is exactly 0.5: a limit of its
  // square rejects it, its zero column part still counts.
  x.dCol = 0.0f;
  x.dRow = 1.0f;
  x.maxDisp2 = 0.25f;
  ca_sample down;
  down.b = down.c = 0.75f;
  down.colA = 0.0f;
  down.rowA = 0.5f;
  const std::vector<float> limited = Fit3({down}, x);
  ExpectGroup(limited, 0, x.k, 0.0f, 0.09f);
  for (uint32 i = 8; i < 16; ++i) EXPECT_EQ(limited[i], 0.0f);
  x.maxDisp2 = 0.2501f;
  ExpectGroup(Fit3({down}, x), 1, x.k, 0.5f, 0.04f);
}

// Four planes: the range test covers all of them and A, C and D are
// measured, in that order; the fourth plane's groups follow C's.
TEST(LateralCAKernels, FourPlanesMeasureThreeAgainstTheReference) {
  const float A = 0.5f, B = 0.52f, C = 0.49f, D = 0.55f;
  const float colA = 0.1f, gCol = 0.3f, colC = -0.2f, colD = 0.05f;
  const float rowA = 0.05f, gRow = 0.2f, rowC = 0.0f, rowD = 0.0f;
  const float k[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::vector<float> sums(48, 0.0f);
  const auto run = [&](float d) {
    gWZRawKernelTable.AccumulateLateralCASums32(&A, &B, &C, &d, &colA, &gCol, &colC, &colD, &rowA, &gRow, &rowC, &rowD,
                                                1, 0, 0, 0, 0, 1.0f, 0.0f, k[0], k[1], k[2], k[3], 3.0f, 4.0f, 0, 0, 0,
                                                0, 0, 0, 0, 0, 16.0f, 1e-5f, sums.data());
  };
  run(D);
  // A and C as with three planes; D: gradient 0.03, level 0.03 above: -1.
  ExpectGroup(sums, 0, k, 0.2f * 0.6f, 0.09f);
  ExpectGroup(sums, 3, k, -0.25f * 0.8f, 0.04f);
  ExpectGroup(sums, 4, k, -1.0f * 0.6f, 0.09f);
  ExpectGroup(sums, 5, k, -1.0f * 0.8f, 0.04f);
  std::fill(sums.begin(), sums.end(), 0.0f);
  run(1.2f);  // the fourth plane out of range rejects the sample
  for (const float s : sums) EXPECT_EQ(s, 0.0f);
}

TEST(NonClipMeans, MeansAndCoverageOfTheUnclippedPixelsPerTile) {
  // 2 x 2 tiles of 8 x 8: the top right one is fully clipped in plane 2,
  // the bottom left one clipped in its left half.
  const uint32 n = 16;
  std::vector<real32> f(3 * n * n);
  for (uint32 p = 0; p < 3; ++p)
    for (uint32 r = 0; r < n; ++r)
      for (uint32 c = 0; c < n; ++c) {
        real32 v = 0.1f * real32(p + 1) + 0.01f * real32(r / 8 * 2 + c / 8);
        if (p == 2 && r < 8 && c >= 8) v = 1.0f;
        if (p == 0 && r >= 8 && c < 4) v = 0.99f;
        f[(p * n + r) * n + c] = v;
      }
  const std::unique_ptr<wz_image> image = MakeImage<real32>(dng_int_rect(0, 0, n, n), 3, ttFloat, f);
  const std::vector<dng_int_rect> tiles = {{0, 0, 8, 8}, {0, 8, 8, 16}, {8, 0, 16, 8}, {8, 8, 16, 16}};
  for (const bool isFloat : {false, true}) {
    SCOPED_TRACE(isFloat);
    wz_stage_non_clip_means stage(3, tiles, 2, 2, 0.98, isFloat);
    EXPECT_EQ(stage.Threshold16(), 64224);
    RunPipe(*image, 3, isFloat ? 2 : 1, [&](dng_host&, wz_pipe& pipe) { pipe.AppendStage(&stage, false); });
    std::vector<dng_vector> means;
    std::vector<real64> coverage;
    stage.GetResults(means, coverage);
    ASSERT_EQ(means.size(), 4u);
    const real64 tolerance = isFloat ? 1e-6 : 1e-4;
    EXPECT_DOUBLE_EQ(coverage[0], 1.0);
    EXPECT_NEAR(means[0][0], 0.1, tolerance);
    EXPECT_NEAR(means[0][2], 0.3, tolerance);
    EXPECT_EQ(coverage[1], 0.0);
    for (uint32 p = 0; p < 3; ++p) EXPECT_EQ(means[1][p], 0.0);
    EXPECT_DOUBLE_EQ(coverage[2], 0.5);
    EXPECT_NEAR(means[2][1], 0.22, tolerance);
    EXPECT_NEAR(means[3][1], 0.23, tolerance);
  }
}

TEST(StudyCA, SetupRefusesInconsistentGrids) {
  wz_host host;
  const std::vector<dng_int_rect> four = {{0, 0, 8, 8}, {0, 8, 8, 16}, {8, 0, 16, 8}, {8, 8, 16, 16}};
  const std::vector<dng_vector> means4(4, dng_vector(3));
  const dng_int_rect bounds(0, 0, 16, 16);
  const struct {
    uint32 planes;
    dng_int_rect bounds;
    uint32 rows, cols;
    size_t tiles, means;
  } cases[] = {
      {3, bounds, 0, 0, 0, 0},  // no tile
      {3, bounds, 2, 2, 4, 3},  // a mean short
      {3, {}, 2, 2, 4, 4},      // empty bounds
      {2, bounds, 2, 2, 4, 4},  // planes
      {3, bounds, 1, 2, 4, 4},  // tiles != rows x columns
  };
  for (const auto& c : cases) {
    wz_stage_study_ca study(c.planes, true, 0.01f);
    const std::vector<dng_int_rect> tiles(four.begin(), four.begin() + c.tiles);
    const std::vector<dng_vector> means(c.means, dng_vector(3));
    try {
      study.Setup(host, c.bounds, 1.0, c.rows, c.cols, tiles, means);
      ADD_FAILURE() << "accepted " << c.rows << " x " << c.cols;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program);
    }
  }
  wz_stage_study_ca study(3, true, 0.01f);
  EXPECT_NO_THROW(study.Setup(host, bounds, 1.0, 2, 2, four, means4));
  EXPECT_EQ(study.BufferPlanes(), 7u);
}

// Cells between tile centres (rounded up), the outer ones reaching a tile
// further; the largest shift believed is 4 px at full size, at least 1.
TEST(StudyCA, CellsSpanTheTileCentres) {
  wz_host host;
  const std::vector<dng_int_rect> tiles = {{0, 0, 10, 7}, {0, 7, 10, 20}, {10, 0, 25, 7}, {10, 7, 25, 20}};
  wz_stage_study_ca study(3, false, 0.0f);
  study.Setup(host, dng_int_rect(0, 0, 25, 20), 1.0, 2, 2, tiles, std::vector<dng_vector>(4, dng_vector(3)));
  const std::vector<wz_study_cell>& cells = study.Cells();
  ASSERT_EQ(cells.size(), 9u);
  const wz_study_cell& middle = cells[4];
  EXPECT_EQ(middle.fRect, dng_int_rect(5, 4, 18, 14));
  EXPECT_EQ(middle.fTopLeft, 0u);
  EXPECT_EQ(middle.fBottomRight, 3u);
  EXPECT_FLOAT_EQ(middle.fColScale * 4.0f + middle.fColOffset, 0.0f);
  EXPECT_FLOAT_EQ(middle.fColScale * 14.0f + middle.fColOffset, 1.0f);
  EXPECT_EQ(cells[0].fRect, dng_int_rect(-5, -3, 5, 4));
  EXPECT_EQ(cells[0].fTopLeft, 0u);
  EXPECT_EQ(cells[0].fBottomRight, 0u);
  EXPECT_EQ(cells[8].fRect, dng_int_rect(18, 14, 33, 27));
  EXPECT_EQ(cells[8].fTopLeft, 3u);

  EXPECT_FLOAT_EQ(wz_stage_study_ca::MaxShiftSquared(0.1), 1.0f);
  EXPECT_FLOAT_EQ(wz_stage_study_ca::MaxShiftSquared(1.0), 16.0f);
}

namespace {

struct study_results {
  std::vector<real32> h[4], v[4], hw[4], vw[4];
};

// Means, then shifts, of a float image that is already log2(x + offset).
study_results Study(const dng_image& image, real64 offset, std::vector<dng_int_rect>& tiles, uint32& rows,
                    uint32& cols) {
  const dng_int_rect b = image.Bounds();
  const std::vector<int32> across = SplitIntoTiles(b.l, b.r), down = SplitIntoTiles(b.t, b.b);
  rows = uint32(down.size() - 1);
  cols = uint32(across.size() - 1);
  tiles.clear();
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) tiles.emplace_back(down[r], across[c], down[r + 1], across[c + 1]);
  const uint32 planes = image.Planes();
  wz_stage_non_clip_means means(planes, tiles, rows, cols, std::log2(0.98 + offset), true);
  RunPipe(
      image, planes, 2, [&](dng_host&, wz_pipe& pipe) { pipe.AppendStage(&means, false); }, 0);
  std::vector<dng_vector> m;
  std::vector<real64> coverage;
  means.GetResults(m, coverage);
  wz_host host;
  wz_stage_study_ca study(planes, true, real32(offset));
  study.Setup(host, b, 1.0, rows, cols, tiles, m);
  RunPipe(
      image, planes, 2, [&](dng_host&, wz_pipe& pipe) { pipe.AppendStage(&study, false); }, 0);
  study_results r;
  study.GetResults(r.h, r.v, r.hw, r.vw);
  return r;
}

}  // namespace

// Red magnified by 1.001 about the centre is displaced outwards by 0.001
// of the distance: +-0.2 px at the inner tile centres, more further out;
// blue, left as green, stays where it is.
TEST(StudyCA, MeasuresARadialMagnificationOfThePlanes) {
  const uint32 n = 1000;
  const real64 offset = 0.001;
  const std::unique_ptr<wz_image> image = CASceneFloat(n, n, {1.001, 1.0, 1.0}, offset);
  std::vector<dng_int_rect> tiles;
  uint32 rows = 0, cols = 0;
  const study_results r = Study(*image, offset, tiles, rows, cols);
  ASSERT_EQ(rows, 5u);
  ASSERT_EQ(cols, 5u);
  const real64 centre = (n - 1) * 0.5;
  for (uint32 i = 0; i < rows; ++i)
    for (uint32 j = 0; j < cols; ++j) {
      SCOPED_TRACE(testing::Message() << "tile " << i << ", " << j);
      const uint32 t = i * cols + j;
      const real64 eh = 0.001 * ((tiles[t].l + tiles[t].r) * 0.5 - centre);
      const real64 ev = 0.001 * ((tiles[t].t + tiles[t].b) * 0.5 - centre);
      const bool innerH = j >= 1 && j <= 3, innerV = i >= 1 && i <= 3;
      if (j == 2) {
        EXPECT_NEAR(r.h[0][t], 0.0, 0.04);
      } else if (innerH) {
        EXPECT_NEAR(r.h[0][t], eh, 0.2 * std::fabs(eh));
      } else {
        EXPECT_GT(r.h[0][t] * eh, 0.0);
        EXPECT_GT(std::fabs(r.h[0][t]), 0.3);
      }
      if (i == 2) {
        EXPECT_NEAR(r.v[0][t], 0.0, 0.04);
      } else if (innerV) {
        EXPECT_NEAR(r.v[0][t], ev, 0.2 * std::fabs(ev));
      } else {
        EXPECT_GT(r.v[0][t] * ev, 0.0);
        EXPECT_GT(std::fabs(r.v[0][t]), 0.3);
      }
      EXPECT_NEAR(r.h[2][t], 0.0, 0.01);
      EXPECT_NEAR(r.v[2][t], 0.0, 0.01);
      EXPECT_GT(r.hw[0][t], 0.0f);
      EXPECT_EQ(r.h[1][t], 0.0f);
      EXPECT_EQ(r.hw[1][t], 0.0f);
    }
}
