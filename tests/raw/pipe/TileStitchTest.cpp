// Seams between sensor tiles: a constant step is split evenly between the
// two sides, the four seams around a meeting point agree, a step that grows
// with the value is fitted and removed, images without a usable seam stay as
// they are, and the log mode never leaves the image encoded, even when the
// stitch fails.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_tile_stitch.h"
#include "tests/raw/pipe/MosaicTestImages.h"

namespace tile_stitch_test {

using namespace mosaic_test;

namespace {

// Noise of 0.01 at every level: seams step by less than 0.02 are measured
// and models predicting less than 0.01 accepted.
struct NoisyNegative : wz_negative {
  explicit NoisyNegative(dng_host& host) : wz_negative(host) {
    fNoiseProfile = dng_noise_profile({dng_noise_function(0.0, 1e-4)});
    SetColorChannels(3);
  }
};

std::unique_ptr<dng_simple_image> Made(const dng_int_rect& bounds, const std::function<double(int32, int32)>& value) {
  auto image = Image16(bounds, 1);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) At(*image, r, c) = To16(value(r, c));
  return image;
}

std::unique_ptr<wz_stitch_parameters> Boundaries(std::vector<int32> rows, std::vector<int32> cols, bool log = false) {
  auto p = std::make_unique<wz_stitch_parameters>();
  p->fRowBoundaries = std::move(rows);
  p->fColBoundaries = std::move(cols);
  p->fLogMode = log;
  return p;
}

int32 Step(const dng_simple_image& image, int32 r0, int32 c0, int32 r1, int32 c1) {
  return std::abs(int32(At(image, r0, c0)) - int32(At(image, r1, c1)));
}

// Two tiles side by side, the right one brighter by c in every phase: each
// side moves by c / 2 at the seam, blended to nothing at the image's edges;
// a second application finds no parameters left.
TEST(TileStitch, TwoTilesMeetHalfwayAlongTheWholeSeam) {
  const dng_int_rect bounds(0, 0, 64, 128);
  const uint16 base = 19661, c = 393;
  auto image = Made(bounds, [&](int32, int32 col) { return (col < 64 ? base : base + c) / 65535.0; });
  wz_host host;
  NoisyNegative negative(host);
  const StitchParams params(Boundaries({}, {64}), negative.NoiseProfile().NoiseFunction(0));
  wz_stitch::Grid grid;
  ASSERT_TRUE(wz_stitch::StitchImage(host, *image, params, &grid));
  const wz_stitch::Seam& seam = grid.V(0, 1);
  for (uint32 p = 0; p < 2; ++p)
    for (const wz_stitch::Delta& d : seam.fDeltas[p]) {
      ASSERT_NEAR(d.fSide[0], 0.5 * c / 65535.0, 1e-7);
      ASSERT_NEAR(d.fSide[1], -0.5 * c / 65535.0, 1e-7);
    }
  for (int32 r = 0; r < 64; ++r)
    for (int32 col = 0; col < 128; ++col) {
      const double want = col < 64 ? base + 0.5 * c * col / 63.0 : base + c - 0.5 * c * (1.0 - (col - 64) / 63.0);
      ASSERT_NEAR(At(*image, r, col), want, 1.0) << r << "," << col;
    }

  auto again = Made(bounds, [&](int32, int32 col) { return (col < 64 ? base : base + c) / 65535.0; });
  std::unique_ptr<dng_image> owned(again.release());
  dng_opcode_AdaptiveTileStitch opcode(Boundaries({}, {64}));
  opcode.Apply(host, negative, owned);
  const auto& applied = static_cast<const dng_simple_image&>(*owned);
  EXPECT_EQ(Step(applied, 10, 63, 10, 64), 0);
  auto third = Made(bounds, [&](int32, int32 col) { return (col < 64 ? base : base + c) / 65535.0; });
  std::unique_ptr<dng_image> untouched(third.release());
  opcode.Apply(host, negative, untouched);
  EXPECT_EQ(Step(static_cast<const dng_simple_image&>(*untouched), 10, 63, 10, 64), c);
}

// Four tiles with their own offsets: the corrections of the four seams meet
// at the point they share, so the image runs on without a step across any
// seam, also beside that point.
TEST(TileStitch, FourTilesAgreeWhereTheyMeet) {
  const dng_int_rect bounds(0, 0, 96, 128);
  const double offsets[2][2] = {{0.30, 0.304}, {0.306, 0.3125}};
  auto image = Made(bounds, [&](int32 r, int32 c) { return offsets[r >= 48][c >= 64]; });
  wz_host host;
  NoisyNegative negative(host);
  std::unique_ptr<dng_image> owned(image.release());
  dng_opcode_AdaptiveTileStitch(Boundaries({48}, {64})).Apply(host, negative, owned);
  const auto& out = static_cast<const dng_simple_image&>(*owned);
  for (int32 r = 0; r < 96; ++r) ASSERT_LE(Step(out, r, 63, r, 64), 2) << "row " << r;
  for (int32 c = 0; c < 128; ++c) ASSERT_LE(Step(out, 47, c, 48, c), 2) << "column " << c;
  EXPECT_LE(Step(out, 47, 63, 48, 64), 2);
  EXPECT_LE(Step(out, 47, 64, 48, 63), 2);
}

// The right tile reads 1.2 % high, a step that grows with the value along
// the seam: a fitted gain removes it, to within a third of the step where
// the averaging window reaches past the seam's ends and to 2 codes between.
TEST(TileStitch, FitsAStepThatGrowsWithTheValue) {
  const dng_int_rect bounds(0, 0, 256, 96);
  auto value = [](int32 r, int32 c) { return (0.2 + 0.4 * r / 255.0) * (c >= 48 ? 1.012 : 1.0); };
  auto image = Made(bounds, value);
  wz_host host;
  NoisyNegative negative(host);
  std::unique_ptr<dng_image> owned(image.release());
  dng_opcode_AdaptiveTileStitch(Boundaries({}, {48})).Apply(host, negative, owned);
  const auto& out = static_cast<const dng_simple_image&>(*owned);
  for (int32 r = 0; r < 256; ++r) {
    const double before = (value(r, 48) - value(r, 47)) * 65535.0;
    const int32 after = Step(out, r, 47, r, 48);
    EXPECT_LE(after, r >= 64 && r < 192 ? 2.0 : before / 3.0) << "row " << r << " step " << before << " now " << after;
  }
}

// A flat image fits a model of no change; lines closer than twice the
// filter width or outside the image, or a step too large to be a seam, give
// no model. Either way the image stays exactly as it was.
TEST(TileStitch, LeavesImagesWithoutUsableSeamsAlone) {
  struct Case {
    std::vector<int32> cols;
    double step;
    bool model;
  };
  const Case cases[] = {
      {{48}, 0.0, true}, {{10}, 0.004, false}, {{90}, 0.004, false}, {{130}, 0.004, false}, {{48}, 0.05, false}};
  wz_host host;
  NoisyNegative negative(host);
  for (const Case& c : cases) {
    const dng_int_rect bounds(0, 0, 64, 96);
    auto value = [&](int32, int32 col) { return 0.4 + (col >= c.cols[0] ? c.step : 0.0); };
    auto image = Made(bounds, value);
    const auto original = Made(bounds, value);
    const StitchParams params(Boundaries({}, c.cols), negative.NoiseProfile().NoiseFunction(0));
    EXPECT_EQ(wz_stitch::StitchImage(host, *image, params), c.model) << c.cols[0] << " " << c.step;
    for (int32 r = 0; r < 64; ++r)
      for (int32 col = 0; col < 96; ++col) ASSERT_EQ(At(*image, r, col), At(*original, r, col));
  }
}

// An image whose float reads fail, as a failure part way through the
// stitch would.
class FailingImage : public dng_simple_image {
 public:
  using dng_simple_image::dng_simple_image;

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override {
    if (buffer.fPixelType == ttFloat) dng_throw_memory_full();
    dng_simple_image::DoGet(buffer);
  }
};

// In log mode the stitch works on encoded values and decodes afterwards,
// also when it fails: the image is never left encoded.
TEST(TileStitch, LogModeDecodesEvenWhenTheStitchFails) {
  const dng_int_rect bounds(0, 0, 64, 128);
  auto value = [](int32, int32 col) { return col < 64 ? 0.25 : 0.2515; };
  wz_host host;
  NoisyNegative negative(host);

  std::unique_ptr<dng_image> owned(Made(bounds, value).release());
  dng_opcode_AdaptiveTileStitch(Boundaries({}, {64}, true)).Apply(host, negative, owned);
  const auto& out = static_cast<const dng_simple_image&>(*owned);
  EXPECT_LE(Step(out, 30, 63, 30, 64), 2);
  EXPECT_NEAR(At(out, 30, 0), To16(0.25), 2);

  auto failing = std::make_unique<FailingImage>(bounds, 1, ttShort, gDefaultDNGAllocator);
  for (int32 r = 0; r < 64; ++r)
    for (int32 c = 0; c < 128; ++c) At(*failing, r, c) = To16(value(r, c));
  std::unique_ptr<dng_image> failed(failing.release());
  EXPECT_THROW(dng_opcode_AdaptiveTileStitch(Boundaries({}, {64}, true)).Apply(host, negative, failed), dng_exception);
  const auto& left = static_cast<const dng_simple_image&>(*failed);
  for (int32 r = 0; r < 64; ++r)
    for (int32 c = 0; c < 128; ++c) ASSERT_NEAR(At(left, r, c), To16(value(r, c)), 2) << r << "," << c;
}

TEST(TileStitch, RefusesInconsistentParameters) {
  EXPECT_EQ(wz_make_tile_stitch_opcode(nullptr), nullptr);
  EXPECT_EQ(wz_make_tile_stitch_opcode(Boundaries({}, {})), nullptr);
  EXPECT_NE(wz_make_tile_stitch_opcode(Boundaries({}, {64})), nullptr);
  EXPECT_THROW(wz_contrast_noise_threshold(1.0, 2.0), dng_exception);
  EXPECT_THROW(StitchParams(nullptr, dng_noise_function()), dng_exception);
  EXPECT_THROW(wz_stitch::Seam(true, 10, 5, 5, 0, 0), dng_exception);
  EXPECT_THROW(wz_stitch::PolyIntensityModel(3), dng_exception);
  EXPECT_THROW(wz_stitch::PolySpatialModel(0), dng_exception);
  auto odd = Boundaries({}, {64});
  odd->fPerpFilterWidth = 7;
  wz_host host;
  auto image = Made(dng_int_rect(0, 0, 64, 128), [](int32, int32) { return 0.3; });
  const StitchParams params(std::move(odd), dng_noise_function(0.0, 1e-4));
  EXPECT_THROW(wz_stitch::StitchImage(host, *image, params), dng_exception);
}

}  // namespace

}  // namespace tile_stitch_test
