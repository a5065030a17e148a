// The red-eye render stage: where its areas land in pixels and what they
// influence, how it widens the pipe's areas, and its tiles against one
// correction of the whole image, on any number of threads and through a
// whole render of a negative.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_stage_redeye.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/raw/stages/ShiftWarp.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace red_eye_stage_test {

namespace {

// Position and size are fractions of the image. The pupil values and the remaining fields keep
// their defaults unless a test sets them.
wz_redeye_area Area(real64 x, real64 y, real64 width, real64 height, real64 alpha = 0.0) {
  wz_redeye_area a;
  a.x = x;
  a.y = y;
  a.width = width;
  a.height = height;
  a.alpha = alpha;
  return a;
}

wz_redeye_list List(const std::vector<wz_redeye_area>& areas) {
  wz_redeye_list list;
  for (const wz_redeye_area& a : areas) list.Append(a);
  return list;
}

// Writes one area as settings text by way of a list, since the settings hold areas as strings.
std::string Text(const wz_redeye_area& a) {
  std::vector<std::string> texts;
  List({a}).AreaTexts(texts);
  return texts[0];
}

// Each case gives the bounds, an area in fractions and the rectangle it may change. The offset
// case is the first one moved by the bounds' corner: 64 + 10 = 74 and 114 + 20 = 134. An area
// wholly outside, or without size, has to end up with the empty rectangle.
TEST(RedEyeStage, AreasLandInPixelsAndTheirInfluenceIsClippedToTheImage) {
  struct Case {
    const char* what;
    dng_int_rect bounds;
    wz_redeye_area area;
    dng_int_rect influence;
  } cases[] = {
      // x 150, y 100, radius 6: box (94, 144, 106, 156) grown by 30.
      {"inside", {0, 0, 200, 300}, Area(0.5, 0.5, 0.02, 0.03), {64, 114, 136, 186}},
      {"offset bounds", {10, 20, 210, 320}, Area(0.5, 0.5, 0.02, 0.03), {74, 134, 146, 206}},
      // Box columns -3..9 grown by 30, clipped at column 0.
      {"at the left edge", {0, 0, 200, 300}, Area(0.01, 0.5, 0.02, 0.03), {64, 0, 136, 39}},
      {"outside", {0, 0, 200, 300}, Area(5.0, 0.5, 0.02, 0.03), {}},
      {"no size", {0, 0, 200, 300}, Area(0.5, 0.5, 0.0, 0.0), {}},
  };
  for (const Case& k : cases) {
    wz_redeye_area a = k.area;
    a.pupilSize = 0.25;
    a.pupilDarkenAmount = 0.75;
    const wz_redeye_stage_area s(a, nullptr, k.bounds);
    EXPECT_EQ(s.fInfluence, k.influence) << k.what;
    EXPECT_EQ(s.fParams.pupilSize, 0.25) << k.what;
    EXPECT_EQ(s.fParams.pupilDarkenAmount, 0.75) << k.what;
  }
  // The position includes the corner of the bounds, the size does not: x is 20 + 0.5 * 300 = 170
  // and y is 10 + 0.25 * 200 = 60, while width is 0.02 * 300 = 6 and height 0.03 * 200 = 6.
  const wz_redeye_stage_area s(Area(0.5, 0.25, 0.02, 0.03), nullptr, {10, 20, 210, 320});
  EXPECT_DOUBLE_EQ(s.fArea.x, 170.0);
  EXPECT_DOUBLE_EQ(s.fArea.y, 60.0);
  EXPECT_DOUBLE_EQ(s.fArea.width, 6.0);
  EXPECT_DOUBLE_EQ(s.fArea.height, 6.0);
}

TEST(RedEyeStage, ATransformMovesTheAreaAndItsCorrelationStaysWithinPointNineFive) {
  const dng_int_rect bounds(0, 0, 200, 300);
  // Normalised points move up by 0.1 and left by 0.2.
  const raw_stages_test::ShiftWarp shift(10.0f, 20.0f);
  // Both signs are tried, since the limit has to hold at either end. It applies when there is a
  // transform; with a null one the 0.99 passes through unchanged.
  for (const real64 alpha : {0.99, -0.99}) {
    const wz_redeye_stage_area moved(Area(0.5, 0.5, 0.02, 0.03, alpha), &shift, bounds);
    EXPECT_EQ(moved.fArea.alpha, alpha > 0 ? 0.95 : -0.95);
    // The point (0.5, 0.5) moves to x 0.3 and y 0.4 before it is scaled to pixels, giving 90 and
    // 80.
    EXPECT_NEAR(moved.fArea.x, 0.3 * 300, 1e-6);
    EXPECT_NEAR(moved.fArea.y, 0.4 * 200, 1e-6);
    const wz_redeye_stage_area still(Area(0.5, 0.5, 0.02, 0.03, alpha), nullptr, bounds);
    EXPECT_EQ(still.fArea.alpha, alpha);
  }
}

TEST(RedEyeStage, AreasWidenThePipesAreasByTheirInfluence) {
  // The one area influences (64, 114, 136, 186).
  wz_stage_redeye stage(List({Area(0.5, 0.5, 0.02, 0.03), Area(9.0, 9.0, 0.02, 0.03)}), nullptr, {0, 0, 200, 300});
  ASSERT_EQ(stage.Areas().size(), 2u);
  // An area that misses the image keeps its place in the list, but its empty influence must not
  // widen anything below.
  EXPECT_TRUE(stage.Areas()[1].fInfluence.IsEmpty());
  // In the second case the tile meets the influence in (96, 114, 128, 128). Grown by 5 that is
  // (91, 109, 133, 133), and joined with the tile itself (91, 96, 133, 133). A tile that misses
  // the influence needs no more than its own pixels.
  const struct {
    dng_int_rect dst, src;
  } sources[] = {
      {{0, 0, 32, 32}, {0, 0, 32, 32}},          // away from the area
      {{96, 96, 128, 128}, {91, 96, 133, 133}},  // meets it: the meeting part grown by 5
      {{70, 120, 80, 130}, {65, 115, 85, 135}},  // inside it
  };
  for (const auto& k : sources) EXPECT_EQ(stage.SrcArea(k.dst), k.src);
  // Whatever changes upstream may change the whole influence downstream.
  EXPECT_EQ(stage.DstArea({0, 0, 8, 8}), dng_int_rect(0, 0, 141, 191));
  // The dirty rectangle does not touch the influence, yet it is replaced by its union with the
  // influence grown by 5, (59, 109, 141, 191).
  std::vector<dng_int_rect> dirty = {{0, 0, 8, 8}};
  stage.AddDirtyAreas(dirty, nullptr);
  EXPECT_EQ(dirty[0], dng_int_rect(0, 0, 141, 191));
  // Five pixels on each side: 32 + 10 and 48 + 10.
  EXPECT_EQ(stage.SrcTileSize({32, 48}, {0, 0, 200, 300}), dng_int_point(42, 58));
}

constexpr int32 kRows = 192, kCols = 256;

// Skin-coloured, with a red pupil at (96, 64) and (96, 192).
std::vector<uint16> EyeSamples() {
  // Planar: a whole plane of rows follows another, so sample (p, r, c) is at (p * kRows + r) *
  // kCols + c.
  std::vector<uint16> s(size_t(kRows) * kCols * 3);
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      // Distance to the nearer of the two pupil columns, so one test draws both pupils with radius
      // 4.
      const int32 dc = std::min(std::abs(c - 64), std::abs(c - 192)), dr = r - 96;
      const bool pupil = dc * dc + dr * dr <= 16;
      // The skin changes with row and column, which lets a sample taken from the wrong place show
      // up. The largest skin value is 41000 + 13 * 255 = 44315, well within 16 bits.
      const uint16 rgb[3] = {uint16(pupil ? 52000 : 41000 + 13 * c), uint16(pupil ? 9000 : 30000 + 17 * r),
                             uint16(pupil ? 8000 : 26000 + 5 * ((r + c) % 50))};
      for (int p = 0; p < 3; ++p) s[(size_t(p) * kRows + r) * kCols + c] = rgb[p];
    }
  return s;
}

TEST(RedEyeStage, TilesOnAnyThreadsEqualOneCorrectionOfTheWholeImage) {
  const dng_int_rect bounds(0, 0, kRows, kCols);
  // In pixels the centres are (96, 64) and (96, 192), the painted pupils. Both are multiples of
  // 32, so tiles of 32 counted from the origin meet in the middle of each pupil. The areas differ
  // in tilt and pupil values, so mixing up their parameters would change the result.
  wz_redeye_area left = Area(0.25, 0.5, 0.02, 0.03), right = Area(0.75, 0.5, 0.02, 0.03, 0.4);
  left.pupilSize = 0.5;
  right.pupilDarkenAmount = 1.0;
  const wz_redeye_list list = List({left, right});

  // The reference: each area corrected once over the whole image.
  const std::vector<uint16> input = EyeSamples();
  // RedEyeCorrect takes interleaved signed samples, so the planes are woven together and shifted
  // by 32768: 52000 becomes 19232 and 9000 becomes -23768.
  std::vector<int16> whole(input.size());
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c)
      for (int p = 0; p < 3; ++p)
        whole[(size_t(r) * kCols + c) * 3 + p] = int16(int32(input[(size_t(p) * kRows + r) * kCols + c]) - 32768);
  // Built just to turn the list into pixel areas. The bounds start at (0, 0), so these coordinates
  // also index the buffer.
  const wz_stage_redeye placed(list, nullptr, bounds);
  for (const wz_redeye_stage_area& a : placed.Areas())
    ASSERT_TRUE(RedEyeCorrect(whole.data(), kCols, kRows, kCols * 3, a.fArea.Ellipse(), a.fParams));

  const auto source = raw_stages_test::MakeImage<uint16>(bounds, 3, ttShort, input);
  for (const uint32 threads : {1u, 8u})
    for (const uint32 tile : {32u, 0u}) {
      // Has to exist before the pipe runs, and lasts for this one combination.
      raw_stages_test::ThreadLimit limit(threads);
      const auto out = raw_stages_test::RunPipe(
          *source, 3, wz_buffer_16,
          [&](dng_host&, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_redeye(list, nullptr, bounds), true); }, tile);
      const std::vector<uint16> got = raw_stages_test::ReadImage<uint16>(*out);
      // These count samples, not pixels, so a pixel wrong in all planes adds 3.
      int32 differing = 0, changedOutside = 0, changed = 0;
      for (int32 r = 0; r < kRows; ++r)
        for (int32 c = 0; c < kCols; ++c) {
          bool inside = false;
          for (const wz_redeye_stage_area& a : placed.Areas())
            inside = inside || (r >= a.fInfluence.t && r < a.fInfluence.b && c >= a.fInfluence.l && c < a.fInfluence.r);
          for (int p = 0; p < 3; ++p) {
            const size_t i = (size_t(p) * kRows + r) * kCols + c;
            // Undoes the shift by 32768 and the interleaving to compare with the planar output,
            // sample for sample and without tolerance.
            differing += got[i] != uint16(whole[(size_t(r) * kCols + c) * 3 + p] + 32768);
            changed += got[i] != input[i];
            changedOutside += !inside && got[i] != input[i];
          }
        }
      EXPECT_EQ(differing, 0) << threads << " threads, tile " << tile;
      EXPECT_EQ(changedOutside, 0) << threads << " threads, tile " << tile;
      // Without this the test above it could pass on an image that no area touched. The two
      // painted pupils alone have 2 * 49 * 3 = 294 samples.
      EXPECT_GT(changed, 100) << threads << " threads, tile " << tile;
    }
}

// An even grey of 11796 in every sample, with the default crop set to the full image. The crop
// size takes the columns first, unlike the rectangles.
std::unique_ptr<wz_negative> GreyNegative(wz_host& host, int32 rows, int32 cols) {
  dng_vector neutral(3);
  for (uint32 i = 0; i < 3; ++i) neutral[i] = 1.0;
  auto n = raw_stages_test::Camera(host, neutral);
  std::vector<uint16> samples(size_t(rows) * cols * 3, uint16(0.18 * 65535));
  n->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), 3, ttShort, std::move(samples)));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(cols), 1), dng_unsigned_rational(uint32(rows), 1));
  return n;
}

TEST(RedEyeStage, OnlySettingsWithAreasGetTheStage) {
  wz_host host;
  const std::unique_ptr<wz_negative> n = GreyNegative(host, 40, 60);
  const struct {
    std::vector<std::string> texts;
    bool stage;
  } cases[] = {
      {{}, false},
      {{"x = 0.5, y = 0.5"}, false},  // no text parses
      {{"x = 0.5, y = 0.5", Text(Area(0.5, 0.5, 0.1, 0.1))}, true},
  };
  // The return value and the stage count have to agree. The last case shows that a text which does
  // not parse does not keep a good one from adding the stage.
  for (const auto& k : cases) {
    wz_params settings;
    settings.fAdjust.fRedEye.fAreas = k.texts;
    wz_pipe pipe;
    EXPECT_EQ(AppendStage_RedEye(host, pipe, *n, settings, dng_int_rect(0, 0, 40, 60)), k.stage);
    EXPECT_EQ(pipe.StageCount(), k.stage ? 1u : 0u);
  }
}

TEST(RedEyeStage, ARenderWithAnAreaChangesPixelsOnlyInsideItsInfluence) {
  constexpr int32 rows = 120, cols = 180;
  // Each render gets its own host and negative, so the two differ in their settings alone. The
  // output has the negative's size, which lets the influence be worked out in output pixels.
  const auto render = [&](const wz_params& settings) {
    wz_host host;
    const std::unique_ptr<wz_negative> n = GreyNegative(host, rows, cols);
    return raw_stages_test::ReadImage<uint8>(*wz_render_to_new_image_of_size(host, *n, settings, {rows, cols}, 0));
  };
  wz_redeye_area a = Area(0.5, 0.5, 0.03, 0.045);
  a.pupilDarkenAmount = 1.0;
  wz_params settings;
  settings.fAdjust.fRedEye.fAreas = {Text(a)};
  const dng_int_rect influence = wz_redeye_stage_area(a, nullptr, {0, 0, rows, cols}).fInfluence;
  // The centre is at row 60, column 90 with a radius of 5.4, and the influence reaches 30 pixels
  // each way.
  ASSERT_EQ(influence, dng_int_rect(30, 60, 90, 120));
  const std::vector<uint8> plain = render(wz_params()), corrected = render(settings);
  ASSERT_EQ(plain.size(), corrected.size());
  int32 darker = 0, outside = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    // The planes follow one another, so the row wraps at each plane: index 21781 is row 121 % 120
    // = 1, column 1 of the second plane.
    const int32 r = int32(i / cols % rows), c = int32(i % cols);
    const bool in = r >= influence.t && r < influence.b && c >= influence.l && c < influence.r;
    outside += !in && corrected[i] != plain[i];
    // The margin of 10 keeps small rounding differences from counting as darkening.
    darker += corrected[i] + 10 < plain[i];
  }
  EXPECT_EQ(outside, 0);
  // The pupil of all three planes, darkened to half.
  EXPECT_GT(darker, 3 * 20);
}

}  // namespace

}  // namespace red_eye_stage_test
