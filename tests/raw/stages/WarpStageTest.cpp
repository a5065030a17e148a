/*
 * Runs the warp stage on small synthetic images and compares the result with values that follow
 * directly from the source: a moved pixel, a point on a ramp, an edge pixel. WaveImage makes a
 * source in the format of the buffer kind, Warp runs the stage over it in a pipe of small tiles,
 * and Result reads either format back as fractions, so the same assertions serve both kinds.
 * Further tests ask the stage directly for its source areas and tile sizes, compare runs with one
 * and eight workers, and go through AppendStage_Warp and WarpImage, which also initialise the
 * transform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_perspective_transform.h"
#include "raw/stages/wz_stage_warp.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/raw/stages/ShiftWarp.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace warp_stage_test {

using namespace raw_stages_test;

namespace {

// Height and width differ, so a swap of rows and columns changes the result instead of passing
// unnoticed.
constexpr int32 kRows = 60, kCols = 80;
const dng_int_rect kArea(0, 0, kRows, kCols);

// Planes of different slow waves and ramps, inside 5 % .. 95 %.
real64 Wave(int32 r, int32 c, uint32 p) {
  // The two terms move at most 0.3 + 0.1 away from 0.5, so every sample lies in 0.1 .. 0.9 and the
  // scaled value fits a uint16.
  return 0.5 + 0.3 * std::sin(0.11 * r + 0.7 * p) * std::cos(0.07 * c - 0.3 * p) + 0.1 * std::sin(0.05 * (r + c));
}

std::unique_ptr<wz_image> WaveImage(uint32 kind, const dng_int_rect& area = kArea, uint32 planes = 3) {
  std::vector<real32> f;
  std::vector<uint16> s;
  // The order is plane by plane, then row by row, which is the layout At indexes.
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) {
        f.push_back(real32(Wave(r, c, p)));
        s.push_back(uint16(std::lround(Wave(r, c, p) * 65535.0)));
      }
  if (kind == wz_buffer_32) return MakeImage(area, planes, ttFloat, f);
  return MakeImage(area, planes, ttShort, s);
}

// Sample (r, c, p) of an image read as planes, as a fraction.
real64 At(const std::vector<real32>& f, const std::vector<uint16>& s, const dng_int_rect& area, int32 r, int32 c,
          uint32 p) {
  // For kArea, plane 1, row 2, column 5 is sample (1 * 60 + 2) * 80 + 5 = 4965. Rows and columns
  // count from the area's own top left.
  const size_t i = (size_t(p) * area.Height() + size_t(r - area.t)) * area.Width() + size_t(c - area.l);
  // Only the vector of the image's own format is filled, so an empty f means 16-bit samples,
  // scaled back by the 65535 that WaveImage multiplied by.
  return f.empty() ? s[i] / 65535.0 : f[i];
}

// Indexing is tied to kArea. Results of another size must be compared through the vectors, as the
// worker test does.
struct Result {
  std::vector<real32> f;
  std::vector<uint16> s;
  real64 operator()(int32 r, int32 c, uint32 p) const { return At(f, s, kArea, r, c, p); }
};

// The default tile of 32 is smaller than both sides of the 60 by 80 image, so a fault at a tile
// seam can show up in the tests that use it.
Result Warp(const dng_image& src, uint32 kind, const wz_warp_transform& t, bool nonlinear = false,
            bool singleMap = false, uint32 tile = 32) {
  const auto out = RunPipe(
      src, src.Planes(), kind,
      [&](dng_host& host, wz_pipe& pipe) {
        pipe.AppendStage(new wz_stage_warp(host, t, src.Bounds(), src.Planes(), nonlinear, singleMap), true);
      },
      tile);
  Result r;
  if (kind == wz_buffer_32)
    r.f = ReadImage<real32>(*out);
  else
    r.s = ReadImage<uint16>(*out);
  return r;
}

const uint32 kKinds[] = {wz_buffer_16, wz_buffer_32};

}  // namespace

// Exact equality is right even for floats: at a zero fraction the cubic of B 0 and C 0.5 gives its
// centre sample weight 1 and the others 0.
TEST(WarpStage, WholePixelShiftsCopyTheSourceAndPlanesFollowTheirOwnMaps) {
  for (const uint32 kind : kKinds) {
    SCOPED_TRACE(kind);
    const auto src = WaveImage(kind);
    const Result in{kind == wz_buffer_32 ? ReadImage<real32>(*src) : std::vector<real32>(),
                    kind == wz_buffer_16 ? ReadImage<uint16>(*src) : std::vector<uint16>()};
    // Plane p of the plane-dependent warp moves by (3 + p, -2 + p); the
    // single map (plane -1) moves every plane by (3, -2).
    const ShiftWarp shift(3.0f, -2.0f, 1.0f);
    for (const bool single : {false, true}) {
      const Result out = Warp(*src, kind, shift, false, single);
      for (uint32 p = 0; p < 3; ++p) {
        const int32 step = single ? 0 : int32(p);
        // The margins keep the expected pixel inside the image. With the largest step of 2, row 53
        // reads row 58 of 60 and column 76 reads column 76; with step 0, column 3 reads column 1.
        for (int32 r = 0; r < kRows - 6; ++r)
          for (int32 c = 3; c < kCols - 3; ++c)
            ASSERT_EQ(out(r, c, p), in(r + 3 + step, c - 2 + step, p)) << r << "," << c << " plane " << p << single;
      }
    }
  }
}

TEST(WarpStage, FractionalPositionsFollowLinearRampsExactly) {
  // The cubic of B 0 and C 0.5 reproduces straight lines, so a ramp moved
  // by any fraction lands on the ramp.
  std::vector<real32> f;
  // The ramp peaks at 0.1 + 0.008 * 79 + 0.004 * 59 = 0.968, below 1, so a clamp to the unit range
  // cannot bend it.
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) f.push_back(0.1f + 0.008f * real32(c) + 0.004f * real32(r));
  const auto src = MakeImage(kArea, 1, ttFloat, f);
  // These fractions are multiples of 1/16 and exact in binary, so the shift itself brings no
  // rounding into the comparison.
  for (const real32 d : {0.5f, 0.25f, 0.8125f, -0.375f}) {
    const Result out = Warp(*src, wz_buffer_32, ShiftWarp(d, d));
    // Near an edge the window would take in replicated pixels, where the ramp goes flat. Row 3
    // moved by -0.375 is 2.625 and needs rows 1 to 4, all real.
    for (int32 r = 3; r < kRows - 3; ++r)
      for (int32 c = 3; c < kCols - 3; ++c)
        ASSERT_NEAR(out(r, c, 0), 0.1 + 0.008 * (c + d) + 0.004 * (r + d), 2e-6) << d << " at " << r << "," << c;
  }
}

TEST(WarpStage, PositionsOutsideTheImageOrNaNReadItsEdges) {
  for (const uint32 kind : kKinds) {
    SCOPED_TRACE(kind);
    const auto src = WaveImage(kind);
    const Result in{kind == wz_buffer_32 ? ReadImage<real32>(*src) : std::vector<real32>(),
                    kind == wz_buffer_16 ? ReadImage<uint16>(*src) : std::vector<uint16>()};
    struct Case {
      real32 d;
      // Both coordinates move by d, so every destination pixel falls beyond the same corner: the
      // bottom right for a positive d, the top left for a negative one.
      int32 row, col;  // the source pixel every destination pixel shows
    } cases[] = {{1e4f, kRows - 1, kCols - 1}, {-1e4f, 0, 0}, {1e9f, kRows - 1, kCols - 1}};
    for (const Case& k : cases) {
      const Result out = Warp(*src, kind, ShiftWarp(k.d, k.d));
      for (int32 r = 0; r < kRows; r += 7)
        for (int32 c = 0; c < kCols; c += 5)
          for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(out(r, c, p), in(k.row, k.col, p)) << k.d;
    }
    // Every other column maps to NaN: those read a pixel of the source
    // (the first row and column the tile's window may take), never garbage.
    const Result out = Warp(*src, kind, ShiftWarp(0.0f, 0.0f, 0.0f, true));
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        const real64 x = out(r, c, 1);
        ASSERT_TRUE(std::isfinite(x) && x >= 0.0 && x <= 1.0) << r << "," << c;
        // Even columns are not moved and must still copy the source, although their neighbours map
        // to NaN. Pixels within 2 of an edge only have to pass the range check above.
        if (!(c & 1) && c >= 2 && c < kCols - 2 && r >= 2 && r < kRows - 2) {
          ASSERT_EQ(x, in(r, c, 1));
        }
      }
  }
}

TEST(WarpStage, SourceTilesCoverTheFootprintWithinTheBounds) {
  wz_host host;
  const ShiftWarp shift(0.0f, 0.0f);
  wz_stage_warp wide(host, shift, dng_int_rect(0, 0, 4000, 6000), 3, false, false);
  EXPECT_EQ(wide.Radius(), 2u);
  // Each side of the tile grows by 9, from 256 to 265. For the 100 by 200 bounds below, the limit
  // is the bounds plus 5, giving 105 by 205.
  EXPECT_EQ(wide.SrcTileSize(dng_int_point(256, 256), kArea), dng_int_point(265, 265));
  wz_stage_warp narrow(host, shift, dng_int_rect(0, 0, 100, 200), 3, false, false);
  EXPECT_EQ(narrow.SrcTileSize(dng_int_point(256, 256), kArea), dng_int_point(105, 205));
  // A footprint without bound (a scale of 0 has an infinite MaxScale) is
  // held to the bounds.
  const ScaleWarp collapse(0.0, 0.0);
  // The limit has to apply before the size becomes an integer, because converting an infinite
  // value to an integer is undefined in C++.
  wz_stage_warp held(host, collapse, dng_int_rect(0, 0, 100, 200), 3, false, false);
  EXPECT_EQ(held.SrcTileSize(dng_int_point(256, 256), kArea), dng_int_point(105, 205));
  // The source area: the mapped extremes, pinned to the bounds, widened by
  // the window.
  EXPECT_EQ(wide.SrcArea(dng_int_rect(10, 20, 30, 40)), dng_int_rect(8, 18, 32, 42));
  const ShiftWarp away(1e5f, -1e5f);
  wz_stage_warp pinned(host, away, dng_int_rect(0, 0, 100, 200), 3, false, false);
  // Rows move far past the end and are pinned to 99, columns far before the start and are pinned
  // to 0. Widening that single pixel by the radius of 2 gives rows 97 .. 102 and columns -2 .. 3,
  // ends excluded, so the area may reach outside the bounds.
  EXPECT_EQ(pinned.SrcArea(dng_int_rect(10, 20, 30, 40)), dng_int_rect(97, -2, 102, 3));
}

TEST(WarpStage, OneAndEightWorkersGiveTheSameImage) {
  wz_host host;
  wz_negative negative(host);
  wz_params settings;
  settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), 50);
  settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), 30);
  settings.fAdjust.Set(wz_adjust_param_index_of("LensManualDistortionAmount"), -40);
  const dng_int_rect area(0, 0, 150, 200);
  for (const uint32 kind : kKinds)
    for (const bool nonlinear : {false, true}) {
      // Kind and mode are packed into one number that differs for each combination.
      SCOPED_TRACE(kind * 2 + nonlinear);
      const auto src = WaveImage(kind, area);
      std::unique_ptr<wz_warp_transform> t = MakeUserWarpTransform(negative, settings, 200.0 / 150.0);
      ASSERT_TRUE(t);
      // The stage is constructed directly here, so the transform must be initialised first.
      // AppendStage_Warp and WarpImage do this for their callers.
      t->Initialize(host, area, GrowByHalf(area), area, area, area, area, true);
      std::vector<real32> floats[2];
      std::vector<uint16> shorts[2];
      for (uint32 i = 0; i < 2; ++i) {
        // Declared inside the loop body, the limit object lives for one pass and is gone before
        // the next one sets its own.
        ThreadLimit limit(i == 0 ? 1 : 8);
        const auto out = RunPipe(
            *src, 3, kind,
            [&](dng_host& h, wz_pipe& pipe) {
              pipe.AppendStage(new wz_stage_warp(h, *t, area, 3, nonlinear, false), true);
            },
            48);
        if (kind == wz_buffer_32)
          floats[i] = ReadImage<real32>(*out);
        else
          shorts[i] = ReadImage<uint16>(*out);
      }
      // The pair of the other format stays empty and compares equal, so the pair of this kind does
      // the checking. There is no tolerance: a result that depended on how tiles are shared among
      // workers would fail.
      EXPECT_EQ(floats[0], floats[1]);
      EXPECT_EQ(shorts[0], shorts[1]);
    }
}

TEST(WarpStage, AppendingInitialisesAndOwnsTheTransform) {
  wz_host host;
  const dng_int_rect bounds(0, 0, 40, 60), reference(2, 3, 38, 57);
  dng_digest16 digest;
  // An unusual starting value shows that a null transform leaves the output rectangle alone as
  // well as adding no stage.
  dng_int_rect boundsOut(1, 1, 2, 2);
  {
    wz_pipe pipe;
    AppendStage_Warp(host, pipe, nullptr, bounds, reference, 3, false, false, &digest, &boundsOut);
    EXPECT_EQ(pipe.StageCount(), 0u);
    EXPECT_EQ(boundsOut, dng_int_rect(1, 1, 2, 2));
  }
  auto shift = std::make_unique<ShiftWarp>(0.5f, 0.5f);
  const ShiftWarp* seen = shift.get();
  // The fingerprint and the raw pointer must be taken before the move, which leaves shift null.
  const dng_digest16 expected = shift->Fingerprint();
  wz_pipe pipe;
  AppendStage_Warp(host, pipe, std::move(shift), bounds, reference, 3, true, true, &digest, &boundsOut);
  ASSERT_EQ(pipe.StageCount(), 1u);
  EXPECT_EQ(digest, expected);
  EXPECT_EQ(boundsOut, bounds);
  // Reading through seen is valid only while the transform is alive, so this check has to come
  // before the pipe goes out of scope.
  EXPECT_EQ(seen->fClamp, bounds);
}

TEST(WarpStage, WarpImageMakesANewImageOfTheSameKind) {
  wz_host host;
  for (const uint32 kind : kKinds) {
    const auto src = WaveImage(kind);
    ShiftWarp shift(1.0f, 2.0f);
    const std::unique_ptr<dng_image> out = WarpImage(shift, host, *src, kArea, false, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Bounds(), src->Bounds());
    EXPECT_EQ(out->Planes(), 3u);
    EXPECT_EQ(out->PixelType(), src->PixelType());
    // The clamp shows up in the caller's own object: WarpImage initialises the transform it is
    // given, not a private copy.
    EXPECT_EQ(shift.fClamp, kArea);
    // The same transform goes through the hand-built pipe, and both routes must give identical
    // samples.
    const Result warped = Warp(*src, kind, shift);
    if (kind == wz_buffer_32)
      EXPECT_EQ(ReadImage<real32>(*out), warped.f);
    else
      EXPECT_EQ(ReadImage<uint16>(*out), warped.s);
  }
}

}  // namespace warp_stage_test
