/*
 * Checks the stages that resample an image through an affine matrix, those that zoom it by nearest
 * neighbour, and those that write an alpha plane for a mapped rectangle. Matrices act on (v, h, 1)
 * and lead from source to destination, with pixel centres at half-integer positions. Most tests
 * build an image, let a callback append stages to a pipe, and compare the rendered samples with a
 * formula, with the source or with another render. The others look at the appended stages
 * themselves, or at the areas a stage says it reads and affects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_stage_skew.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

// One in the 32.32 fixed-point form in which the skew stages hold their steps.
constexpr int64 kOne = int64(1) << 32;
constexpr real64 kPi = 3.14159265358979323846;

// Smooth content at a continuous point (v, h), inside 5 % .. 95 %.
real64 Content(real64 v, real64 h, uint32 p) {
  // The two waves add at most 0.25 and 0.15 to the middle value, so the result stays within 0.1
  // and 0.9 and converts to 16 bits without clipping. The plane number shifts the phases, so
  // mixed-up planes would show.
  return 0.5 + 0.25 * std::sin(0.045 * v + 1.3 * p) * std::cos(0.037 * h - 0.4 * p) +
         0.15 * std::sin(0.021 * (v + 2 * h) + p);
}

std::unique_ptr<wz_image> SmoothImage(const dng_int_rect& area, uint32 planes) {
  std::vector<uint16> s;
  // Samples are taken at pixel centres, the convention that the comparison in
  // ResultsMatchTheMappedContent relies on when it maps r + 0.5 and c + 0.5 back.
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) s.push_back(uint16(std::lround(Content(r + 0.5, c + 0.5, p) * 65535)));
  return MakeImage(area, planes, ttShort, s);
}

// Samples plane after plane, row after row.
using samples = std::vector<uint16>;

samples Render(const dng_image& src, const dng_int_rect& dstArea, uint32 dstPlanes,
               const std::function<void(dng_host&, wz_pipe&)>& append, uint32 tile = 32, uint32 threads = 0,
               uint32 kind = wz_buffer_16) {
  // The limit has to live until the pipe has run, so it is a named local and not a temporary.
  // Whatever buffer kind the stages work in, the result is read back as 16-bit samples.
  ThreadLimit limit(threads);
  return ReadImage<uint16>(*RunPipeInto(src, dstArea, dstPlanes, kind, append, tile));
}

// The vertical coordinate comes first: row 0 of the matrix yields v and row 1 yields h.
dng_matrix_3by3 Translation(real64 v, real64 h) { return dng_matrix_3by3(1, 0, v, 0, 1, h, 0, 0, 1); }

// A rotation by the angle (degrees) and a scale about the point (v, h).
dng_matrix_3by3 Rotation(real64 degrees, real64 scale, real64 v, real64 h) {
  const real64 a = degrees * kPi / 180.0, c = std::cos(a) * scale, s = std::sin(a) * scale;
  // The last column cancels what the turn does to the centre. For the first row, c v - s h + (v -
  // c v + s h) = v, so (v, h) maps to itself at any angle and scale.
  return dng_matrix_3by3(c, -s, v - c * v + s * h, s, c, h - s * v - c * h, 0, 0, 1);
}

std::function<void(dng_host&, wz_pipe&)> Affine(const dng_matrix& m, const dng_int_rect& bounds, uint32 planes) {
  // Everything is captured by value, because the returned function is called after the arguments,
  // often temporaries, may be gone.
  return [=](dng_host& host, wz_pipe& pipe) { AppendStage_Affine(host, pipe, m, bounds, planes); };
}

// The stages a matrix appends, by kind.
std::vector<std::string> StageKinds(const dng_matrix& m) {
  wz_host host;
  wz_pipe pipe;
  AppendStage_Affine(host, pipe, m, dng_int_rect(0, 0, 50, 60), 3);
  std::vector<std::string> kinds;
  for (uint32 i = 0; i < pipe.StageCount(); ++i) {
    wz_pipe_stage* s = pipe.Stage(i);
    if (dynamic_cast<wz_stage_offset*>(s)) kinds.push_back("offset");
    if (auto* skew = dynamic_cast<wz_stage_skew*>(s)) {
      std::string k = skew->Horizontal() ? "h" : "v";
      // A unit step means one source column per destination column without drift between rows, so
      // only the position within a pixel matters. A vertical stage for a plain shift advances by
      // rows instead and does not get this label.
      if (skew->ColumnStep() == kOne && skew->RowStep() == 0) k += " unit";
      // The cross step is the one along the axis the stage does not filter. It is nonzero when the
      // source position of a row or column slides as the other index advances, as in a rotation.
      if ((skew->Horizontal() ? skew->RowStep() : skew->ColumnStep()) != 0) k += " cross";
      if (s->fSupports32) k += " float";
      kinds.push_back(k);
    }
  }
  return kinds;
}

}  // namespace

TEST(SkewStage, AffineChoosesTheStagesItNeeds) {
  // Order matters in the expected lists: the vertical pass comes before the horizontal one. A
  // shift of 2.5 columns needs a single stage, which takes the whole and the fractional part
  // together, and the rotation's cross stages lack float support.
  const struct {
    const char* name;
    dng_matrix_3by3 m;
    std::vector<std::string> kinds;
  } cases[] = {
      {"identity", Translation(0, 0), {}},
      {"whole pixels", Translation(3, -2), {"offset", "offset"}},
      {"whole rows", Translation(-4, 0), {"offset"}},
      {"fraction of a column", Translation(0, 2.5), {"h unit float"}},
      {"fraction of a row", Translation(0.25, 0), {"v float"}},
      {"scale", dng_matrix_3by3(2, 0, 0, 0, 0.5, 0, 0, 0, 1), {"v float", "h float"}},
      {"rotation", Rotation(5, 1, 25, 30), {"v cross", "h cross"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(StageKinds(k.m), k.kinds);
  }
}

TEST(SkewStage, SingularOrMirroringMatricesAppendNothing) {
  // The first matrix has determinant 1 * 4 - 2 * 2 = 0. The second has 1e-30, which is not zero
  // but has to be refused as well. The third is invertible with determinant -1 and gets a
  // different error code.
  const struct {
    dng_matrix_3by3 m;
    int32 code;
  } cases[] = {
      {dng_matrix_3by3(1, 2, 0, 2, 4, 0, 0, 0, 1), dng_error_matrix_math},
      {dng_matrix_3by3(1e-30, 0, 0, 0, 1, 0, 0, 0, 1), dng_error_matrix_math},
      {dng_matrix_3by3(-1, 0, 50, 0, 1, 0, 0, 0, 1), dng_error_program},
  };
  for (const auto& k : cases) {
    wz_host host;
    wz_pipe pipe;
    EXPECT_EQ(DngErrorOf([&] { AppendStage_Affine(host, pipe, k.m, dng_int_rect(0, 0, 50, 60), 3); }), k.code);
    // The pipe has to be untouched after the failure, so a matrix must be rejected before the
    // first stage is appended.
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
}

TEST(SkewStage, ConstantStaysConstantAndTilesAndThreadsAgree) {
  const dng_int_rect area(0, 0, 90, 130);
  const auto flat = MakeImage(area, 2, ttShort, std::vector<uint16>(2 * 90 * 130, 40000));
  const auto smooth = SmoothImage(area, 3);
  const dng_matrix_3by3 cases[] = {Rotation(5, 1, 45, 65), Rotation(-30, 0.4, 10, 20), Rotation(12, 2.7, 45, 65),
                                   dng_matrix_3by3(1.3, 0.2, 0.7, 0, 0.6, -3.3, 0, 0, 1)};
  for (const dng_matrix_3by3& m : cases) {
    const samples c = Render(*flat, area, 2, Affine(m, area, 2));
    // Each sample must be exactly 40000, including those mapped from outside the image. That holds
    // only if the filter weights sum to exactly one at each fractional position and edges are
    // repeated instead of filled with black.
    EXPECT_EQ(std::count(c.begin(), c.end(), 40000), std::ptrdiff_t(c.size()));
    const samples one = Render(*smooth, area, 3, Affine(m, area, 3), 32, 1);
    // Equality is exact, so a source position may not depend on where its tile starts. Size 512
    // exceeds the image, while 32 and 40 split it at different places.
    EXPECT_EQ(Render(*smooth, area, 3, Affine(m, area, 3), 512, 8), one);
    EXPECT_EQ(Render(*smooth, area, 3, Affine(m, area, 3), 40, 8), one);
  }
}

TEST(SkewStage, PositionsPastTheDataRepeatTheEdgeSample) {
  // Shifts by 10.25 pixels each way: destination pixels whose taps would
  // start before the data read its first sample, those past it the last.
  const dng_int_rect area(0, 0, 48, 64);
  const auto src = SmoothImage(area, 1);
  const samples s = ReadImage<uint16>(*src);
  const auto at = [&](const samples& x, int32 r, int32 c) { return x[size_t(r) * 64 + c]; };
  for (const real64 shift : {10.25, -10.25})
    for (const bool horizontal : {true, false}) {
      SCOPED_TRACE(testing::Message() << shift << (horizontal ? " h" : " v"));
      const dng_matrix_3by3 m = horizontal ? Translation(0, shift) : Translation(shift, 0);
      const samples d = Render(*src, area, 1, Affine(m, area, 1));
      for (int32 r = 0; r < 48; ++r)
        for (int32 c = 0; c < 64; ++c) {
          const int32 along = horizontal ? c : r, last = horizontal ? 63 : 47;
          const int32 edge = shift > 0 ? 0 : last;
          // What remains are the pixels whose source centre lies outside the data. For a shift of
          // 10.25, index 9 maps to 9.5 - 10.25 = -0.75 and is checked, while index 10 maps to 0.25
          // and is skipped. For -10.25 and 64 columns, index 54 maps to 64.75 and is checked,
          // while 53 maps to 63.75 and is skipped.
          if (shift > 0 ? along >= 10 : along <= last - 10) continue;
          EXPECT_EQ(at(d, r, c), horizontal ? at(s, r, edge) : at(s, edge, c)) << r << " " << c;
        }
    }
}

TEST(SkewStage, FloatTilesAgreeWithSixteenBit) {
  const dng_int_rect area(0, 0, 70, 90);
  const auto src = SmoothImage(area, 3);
  // Both matrices have zero off-diagonal scale terms, as rotation and shear would bring in cross
  // steps, whose stages do not support float tiles.
  for (const dng_matrix_3by3& m : {dng_matrix_3by3(1.7, 0, 0.3, 0, 0.45, 2.2, 0, 0, 1), Translation(-0.4, 3.7)}) {
    const samples a = Render(*src, area, 3, Affine(m, area, 3), 32, 0, wz_buffer_16);
    const samples b = Render(*src, area, 3, Affine(m, area, 3), 32, 0, wz_buffer_32);
    int32 worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int32(a[i]) - int32(b[i])));
    EXPECT_LE(worst, 2);
    // Without this, two renders that both left the image unchanged would pass the comparison.
    EXPECT_NE(a, ReadImage<uint16>(*src));
  }
}

TEST(SkewStage, ResultsMatchTheMappedContent) {
  // Each destination centre against the content at its source point, away
  // from the edges: a 5 degree rotation about the centre, reductions and
  // enlargements on either pass, and a shear. A reduction widens the kernel,
  // which smooths the content, so its worst sample is bounded loosely.
  const dng_int_rect area(0, 0, 200, 240);
  const auto src = SmoothImage(area, 3);
  const struct {
    const char* name;
    dng_matrix_3by3 m;
    real64 psnr, worst;
  } cases[] = {
      {"rotation", Rotation(5, 1, 100, 120), 45, 8},
      {"reduction", dng_matrix_3by3(0.6, 0, 3.2, 0, 0.7, -1.1, 0, 0, 1), 45, 40},
      {"enlargement", dng_matrix_3by3(1.5, 0, -20.3, 0, 1.8, -30.6, 0, 0, 1), 45, 8},
      {"shear", dng_matrix_3by3(1, 0.1, -5, -0.15, 1, 9, 0, 0, 1), 45, 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const samples d = Render(*src, area, 3, Affine(k.m, area, 3));
    // The pipe is given the source-to-destination matrix, so finding the source point of a
    // destination centre takes the inverse.
    const dng_matrix inverse = dng_matrix_invert(k.m);
    real64 sum = 0, worst = 0;
    uint32 count = 0;
    for (int32 r = 0; r < 200; ++r)
      for (int32 c = 0; c < 240; ++c) {
        const real64 v = inverse[0][0] * (r + 0.5) + inverse[0][1] * (c + 0.5) + inverse[0][2];
        const real64 h = inverse[1][0] * (r + 0.5) + inverse[1][1] * (c + 0.5) + inverse[1][2];
        // Points within 6 pixels of the border are left out, since the filter there reads repeated
        // edge samples which the formula for the content does not reproduce.
        if (v < 6 || h < 6 || v > 194 || h > 234) continue;
        for (uint32 p = 0; p < 3; ++p) {
          const real64 e = real64(d[(size_t(p) * 200 + r) * 240 + c]) - Content(v, h, p) * 65535;
          sum += e * e;
          worst = std::max(worst, std::fabs(e));
          ++count;
        }
      }
    // This guards the division below and keeps a case from passing on a handful of pixels. The
    // reduction keeps the fewest, 113 rows by 160 columns by 3 planes, or 54240 samples.
    ASSERT_GT(count, 30000u);
    // The peak is the full 16-bit range. The bound on the worst sample is the stricter one: an
    // error of 8 everywhere would still give about 78 dB.
    const real64 psnr = 10 * std::log10(65535.0 * 65535.0 / (sum / count));
    EXPECT_GE(psnr, k.psnr);
    EXPECT_LE(worst, k.worst);
  }
}

TEST(ZoomStage, ScalesByNearestNeighbour) {
  // Column c holds 100 c, row r adds 10000 r.
  const dng_int_rect src(0, 0, 4, 6);
  std::vector<uint16> s;
  for (int32 r = 0; r < 4; ++r)
    for (int32 c = 0; c < 6; ++c) s.push_back(uint16(10000 * r + 100 * c));
  const auto image = MakeImage(src, 1, ttShort, s);
  // The source index is the whole part of (i + 0.5) / scale. At scale 0.5, indices 0 and 1 give 1
  // and 3, so the second sample of each pair is taken. At 1.5, index 1 gives exactly 1.0 and index
  // 2 gives 1.67, so both read column 1.
  const struct {
    dng_point_real64 scales;
    uint32 stages;
    dng_int_rect dst;
    std::vector<int32> rows, cols;  // the source index of each destination index
  } cases[] = {
      {{1, 1}, 0, src, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}},
      {{1, 2}, 1, dng_int_rect(0, 0, 4, 12), {0, 1, 2, 3}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
      {{2, 1}, 1, dng_int_rect(0, 0, 8, 6), {0, 0, 1, 1, 2, 2, 3, 3}, {0, 1, 2, 3, 4, 5}},
      {{0.5, 0.5}, 2, dng_int_rect(0, 0, 2, 3), {1, 3}, {1, 3, 5}},
      {{3, 1.5}, 2, dng_int_rect(0, 0, 12, 9), {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 1, 1, 2, 3, 3, 4, 5, 5}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.scales.v << " x " << k.scales.h);
    uint32 stages = 0;
    const samples d = Render(*image, k.dst, 1, [&](dng_host&, wz_pipe& pipe) {
      AppendStage_Zoom(pipe, k.scales, src, 1);
      // The pipe already holds one stage when the callback runs, so it is subtracted here and the
      // first zoom stage sits at index 1.
      stages = pipe.StageCount() - 1;
      // When both axes are scaled the horizontal stage is first. An axis with scale 1 gets no
      // stage.
      if (k.scales.h != 1) {
        EXPECT_NE(dynamic_cast<wz_stage_zoom_h*>(pipe.Stage(1)), nullptr);
      } else if (k.scales.v != 1) {
        EXPECT_NE(dynamic_cast<wz_stage_zoom_v*>(pipe.Stage(1)), nullptr);
      }
    });
    EXPECT_EQ(stages, k.stages);
    samples expected;
    for (const int32 r : k.rows)
      for (const int32 c : k.cols) expected.push_back(uint16(10000 * r + 100 * c));
    EXPECT_EQ(d, expected);
  }
}

TEST(CropAlphaStage, AlphaFollowsTheMappedRectangle) {
  // Three colour planes at 20000; the alpha plane (unsigned here) is 65535
  // for opaque, 0 outside and 32768 for half coverage.
  const dng_int_rect area(0, 0, 24, 40);
  const auto src = MakeImage(area, 3, ttShort, std::vector<uint16>(3 * 24 * 40, 20000));
  const dng_int_rect rect(3, 5, 20, 30);
  const struct {
    const char* name;
    dng_matrix_3by3 m;
    // Rows are taken whole or not at all, by their centre. Shifted down by half a row, the
    // rectangle spans 3.5 to 20.5; the centres of rows 3 and 20 fall exactly on its edges and do
    // not count, which leaves rows 4 to 19.
    int32 top, bottom;          // rows that take part
    int32 left, right;          // opaque columns [left, right)
    int32 halfLeft, halfRight;  // columns of coverage 0.5, or -1
  } cases[] = {
      {"identity", Translation(0, 0), 3, 20, 5, 30, -1, -1},
      {"half a column", Translation(0, 0.5), 3, 20, 6, 30, 5, 30},
      {"half a row", Translation(0.5, 0), 4, 20, 5, 30, -1, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const samples d =
        Render(*src, area, 4, [&](dng_host&, wz_pipe& pipe) { AppendStage_CropAlpha(pipe, k.m, rect, 3); });
    for (int32 r = 0; r < 24; ++r)
      for (int32 c = 0; c < 40; ++c) {
        const uint16 alpha = d[(size_t(3) * 24 + r) * 40 + c];
        // Columns, unlike rows, get fractional coverage. Moved by 0.5, the rectangle spans 5.5 to
        // 30.5, so columns 5 and 30 are half covered. Colour survives over the whole edge band, so
        // in the identity case column 30 keeps 20000 although its alpha is 0.
        const bool row = r >= k.top && r < k.bottom;
        uint16 expected = 0;
        if (row && c >= k.left && c < k.right) expected = 65535;
        if (row && (c == k.halfLeft || c == k.halfRight)) expected = 32768;
        ASSERT_EQ(alpha, expected) << r << " " << c;
        // Colours are cleared outside the rows and the edge bands only.
        ASSERT_EQ(d[size_t(r) * 40 + c], row && c >= 5 && c <= 30 ? 20000 : 0) << r << " " << c;
      }
  }
}

TEST(CropAlphaStage, SlantedAndNarrowQuadrilaterals) {
  const dng_int_rect area(0, 0, 40, 40);
  const auto src = MakeImage(area, 1, ttShort, std::vector<uint16>(40 * 40, 20000));
  const auto alphaRows = [&](const dng_matrix& m, const dng_int_rect& rect) {
    const samples d = Render(*src, area, 2, [&](dng_host&, wz_pipe& pipe) { AppendStage_CropAlpha(pipe, m, rect, 1); });
    // The alpha plane follows the single colour plane, so it begins after 40 * 40 samples.
    return samples(d.begin() + 40 * 40, d.end());
  };
  // A rotated square: rows outside its vertical extent are empty, the edge
  // bands hold partial coverage and its middle is opaque.
  const samples rotated = alphaRows(Rotation(20, 1, 20, 20), dng_int_rect(10, 10, 30, 30));
  // Turned by 20 degrees, the square reaches 10 * (cos 20 + sin 20), about 12.8 rows, from its
  // centre at 20. It covers roughly 7.2 to 32.8, so these four rows lie clear of it.
  for (int32 r : {0, 5, 34, 39})
    for (int32 c = 0; c < 40; ++c) EXPECT_EQ(rotated[size_t(r) * 40 + c], 0) << r << " " << c;
  EXPECT_EQ(rotated[20 * 40 + 20], 65535);
  const auto partial = std::count_if(rotated.begin(), rotated.end(), [](uint16 a) { return a > 0 && a < 65535; });
  EXPECT_GT(partial, 40);
  // Half a pixel wide: both ramps overlap, nothing is opaque.
  const samples narrow = alphaRows(dng_matrix_3by3(1, 0, 0, 0, 0.05, 20, 0, 0, 1), dng_int_rect(10, 0, 30, 10));
  // Columns 0 to 10 shrink by 0.05 to the span 20 to 20.5. Each row has to show some coverage, but
  // never full coverage.
  for (int32 r = 10; r < 30; ++r) {
    const auto row = narrow.begin() + r * 40;
    EXPECT_LT(*std::max_element(row, row + 40), 65535);
    EXPECT_GT(*std::max_element(row, row + 40), 0);
  }
}

TEST(SkewStage, DirtyAreasCoverEveryPixelThatReadsThem) {
  // Each destination pixel whose taps (or nearest sample) meet a changed
  // source area lies in the area the stage reports, which stays near it.
  wz_host host;
  wz_stage_skew_h h(wz_fixed_32_32(3.3), wz_fixed_32_32(1.4), wz_fixed_32_32(0.15), 0, 200, 1);
  wz_stage_skew_v v(wz_fixed_32_32(-2.1), wz_fixed_32_32(-0.2), wz_fixed_32_32(0.6), 0, 120, 1);
  h.Initialize(host);
  v.Initialize(host);
  wz_stage_zoom_h zh(2.5, 0, 200, 1);
  wz_stage_zoom_v zv(0.4, 0, 300, 1);
  for (wz_pipe_stage* s : std::initializer_list<wz_pipe_stage*>{&h, &v, &zh, &zv}) {
    const dng_int_rect changed(40, 60, 46, 66);
    const dng_int_rect dirty = s->DstArea(changed);
    uint32 readers = 0;
    for (int32 r = 0; r < 220; ++r)
      for (int32 c = 0; c < 220; ++c) {
        const dng_int_rect pixel(r, c, r + 1, c + 1);
        // SrcArea of a single pixel tells what that pixel reads and serves as the reference
        // against which DstArea is checked.
        if (dng_int_rect_intersection(s->SrcArea(pixel), changed).IsEmpty()) continue;
        ++readers;
        ASSERT_FALSE(dng_int_rect_intersection(dirty, pixel).IsEmpty()) << r << " " << c;
      }
    EXPECT_GT(readers, 0u);
    // Reporting the whole plane would satisfy the coverage check, so the dirty area must also stay
    // below 40 times the number of pixels that really read the change.
    EXPECT_LT(dirty.Width() * dirty.Height(), 40 * readers);
  }
}
