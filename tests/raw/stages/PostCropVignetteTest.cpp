/*
 * Checks the post-crop vignette at three levels: the gain curve by itself, the stage's shape
 * radius for a given crop, and flat images sent through a pipe. The image tests describe their
 * settings with a Vignette, which RunVignette turns into wz_params, renders and returns as
 * fractions for Pixel to look up. Because the input is flat, differences in the output come from
 * position alone, and the expected values can be worked out by hand with L.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_post_crop_vignette.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace post_crop_vignette_test {

using namespace raw_stages_test;

namespace {

// Both sizes are even, so the centre (20, 30) lies on a pixel corner, and rows 19 and 20 are
// equally far from it. ShapesFitTheCrop relies on these sizes for its pixel positions.
constexpr int32 kRows = 40, kCols = 60;
const dng_int_rect kArea(0, 0, kRows, kCols);

// Decodes an sRGB-encoded value to linear light. The expected gains use it on the amount: L(0.5)
// is about 0.214, L(0.4) about 0.133 and L(0.6) about 0.319.
real64 L(real64 x) { return dng_space_sRGB::Get().GammaFunction().EvaluateInverse(x); }

// Settings in slider units, where 50 stands for the 0.5 that the curve classes take. The defaults
// give no vignette, as the amount is 0, so a test sets just the members it is about.
struct Vignette {
  int32 amount = 0, midpoint = 50, feather = 50, roundness = 0, style = 1, contrast = 0;
  bool preview = false;
  wz_params Settings() const {
    wz_params p;
    p.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteAmount"), amount);
    p.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteMidpoint"), midpoint);
    p.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteFeather"), feather);
    p.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteRoundness"), roundness);
    p.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteStyle"), style);
    p.fAdjust.Set(wz_adjust_param_index_of("PostCropVignetteHighlightContrast"), contrast);
    p.fVignettePreview[2] = preview ? 1 : 0;
    return p;
  }
};

// A flat image of value x on three planes, through the stage, as fractions.
std::vector<real64> RunVignette(const Vignette& v, uint32 kind, real64 x, real64 scale = 1.0) {
  wz_host host;
  wz_negative negative(host);
  const wz_params settings = v.Settings();
  const size_t n = size_t(3) * kRows * kCols;
  // The image's sample type has to match the pipe's buffer kind. The 16-bit branch rounds: 0.5
  // becomes 32767.5 and is stored as 32768, which is why the 16-bit tests allow a small tolerance.
  const auto src = kind == wz_buffer_32
                       ? MakeImage(kArea, 3, ttFloat, std::vector<real32>(n, real32(x)))
                       : MakeImage(kArea, 3, ttShort, std::vector<uint16>(n, uint16(std::lround(x * 65535.0))));
  const auto out = RunPipe(*src, 3, kind, [&](dng_host& h, wz_pipe& pipe) {
    AppendStage_PostCropVignette(h, pipe, negative, settings, kArea, scale);
  });
  std::vector<real64> r;
  if (kind == wz_buffer_32)
    for (real32 s : ReadImage<real32>(*out)) r.push_back(s);
  else
    for (uint16 s : ReadImage<uint16>(*out)) r.push_back(s / 65535.0);
  return r;
}

// Samples lie plane after plane, rows within a plane. The last one, r 39, c 59, p 2, is at (2 * 40
// + 39) * 60 + 59 = 7199 of 7200.
real64 Pixel(const std::vector<real64>& s, int32 r, int32 c, uint32 p = 0) {
  return s[(size_t(p) * kRows + r) * kCols + c];
}

const uint32 kKinds[] = {wz_buffer_16, wz_buffer_32};

}  // namespace

TEST(PostCropVignette, FeatherSetsTheFallOffAndMidpointTheBend) {
  // Feather 0 is a hard edge (the curve's power 64), feather 100 a linear
  // ramp in the shape radius.
  EXPECT_DOUBLE_EQ(wz_post_crop_vignette_function(0.5, 0.5, 0.0, false).Power(), 64.0);
  EXPECT_DOUBLE_EQ(wz_post_crop_vignette_function(0.5, 0.5, 1.0, false).Power(), 1.0);
  // The sign of the first argument selects the formula: positive lightens, negative darkens. Both
  // have feather 1, hence power 1, so the radius enters the formulas below unbent.
  const wz_post_crop_vignette_function lighten(0.6, 0.5, 1.0, false), darken(-0.4, 0.5, 1.0, false);
  for (const real64 x : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
    // The lightening factor applies to the distance from white, so it falls from 1 at the centre
    // to 1 - L(0.6), about 0.68, at radius 1.
    EXPECT_NEAR(lighten.Evaluate(x), 1.0 - L(0.6) * L(x), 1e-12) << x;
    // The darkening factor multiplies the pixel itself. At radius 1 the last term is 1 - L(0) = 1,
    // which leaves L(0.6), the light of 1 + amount.
    EXPECT_NEAR(darken.Evaluate(x), 1.0 - (1.0 - L(0.6)) * (1.0 - L(1.0 - x)), 1e-12) << x;
  }
  const wz_post_crop_vignette_function hard(0.6, 0.5, 0.0, false);
  // 0.4 and 0.6 straddle the midpoint of 0.5: just inside there is no effect yet, just outside it
  // is complete.
  EXPECT_NEAR(hard.Evaluate(0.4), 1.0, 1e-5);
  EXPECT_NEAR(hard.Evaluate(0.6), 1.0 - L(0.6), 1e-5);
  // A midpoint below 50 moves the fall-off inwards.
  EXPECT_LT(wz_post_crop_vignette_function(0.6, 0.2, 1.0, false).Evaluate(0.3), lighten.Evaluate(0.3));
  // Darkening with priority leans towards the plain vignette gain by the
  // feather's light.
  const wz_post_crop_vignette_function priority(-0.4, 0.5, 0.3, true), plain(-0.4, 0.5, 0.3, false);
  const wz_vignette_function gain(-0.4, 0.5, 5.0);
  for (const real64 x : {0.2, 0.7}) {
    const real64 u = plain.Evaluate(x);
    // L(0.3) is about 0.073, so with feather 0.3 the priority curve covers some 7 % of the way
    // from the plain curve to the gain.
    EXPECT_NEAR(priority.Evaluate(x), u + L(0.3) * (gain.Evaluate(x) - u), 1e-12);
  }
}

TEST(PostCropVignette, CentreKeptAndEdgesLightenedOrDarkened) {
  for (const uint32 kind : kKinds) {
    SCOPED_TRACE(kind);
    // The 16-bit tolerance is two steps, room for rounding the input and the result.
    const real64 tolerance = kind == wz_buffer_32 ? 1e-5 : 2.0 / 65535.0;
    Vignette lighten;
    lighten.amount = 50;
    // A hard edge leaves the centre untouched and gives the corners the full amount, so both can
    // be compared with closed formulas.
    lighten.feather = 0;
    const std::vector<real64> up = RunVignette(lighten, kind, 0.3);
    Vignette darken = lighten;
    darken.amount = -50;
    const std::vector<real64> down = RunVignette(darken, kind, 0.3);
    for (uint32 p = 0; p < 3; ++p) {
      EXPECT_NEAR(Pixel(up, kRows / 2, kCols / 2, p), 0.3, tolerance);
      EXPECT_NEAR(Pixel(down, kRows / 2, kCols / 2, p), 0.3, tolerance);
      // The distance from white, 0.7, shrinks by 1 - 0.214, which puts the corner at about 0.45.
      EXPECT_NEAR(Pixel(up, 0, 0, p), 1.0 - 0.7 * (1.0 - L(0.5)), tolerance);
      // The opposite corner is read here; it ends at 0.3 * 0.214, about 0.064.
      EXPECT_NEAR(Pixel(down, kRows - 1, kCols - 1, p), 0.3 * L(0.5), tolerance);
    }
    // Full lightening whitens the corners; the preview flag takes any
    // amount as its sign.
    lighten.amount = 100;
    EXPECT_NEAR(Pixel(RunVignette(lighten, kind, 0.3), 0, kCols - 1), 1.0, tolerance);
    Vignette preview = darken;
    preview.amount = -30;
    preview.preview = true;
    darken.amount = -100;
    // Whole images are compared for exact equality: with the preview flag, -30 has to render just
    // as -100 does.
    EXPECT_EQ(RunVignette(preview, kind, 0.6), RunVignette(darken, kind, 0.6));
  }
}

TEST(PostCropVignette, HighlightContrastKeepsBrightPixels) {
  Vignette v;
  v.amount = -60;
  v.feather = 0;
  v.contrast = 100;
  for (const uint32 kind : kKinds) {
    SCOPED_TRACE(kind);
    const real64 tolerance = kind == wz_buffer_32 ? 1e-5 : 2.0 / 65535.0;
    // At full contrast a pixel at the scale's white keeps its value; one
    // below 18 % of it is darkened as without priority.
    EXPECT_NEAR(Pixel(RunVignette(v, kind, 0.5, 0.5), 0, 0), 0.5, tolerance);
    // 0.1 is under 0.18 of a white of 1.0, so the contrast setting does not protect it and it
    // drops to about 0.013.
    EXPECT_NEAR(Pixel(RunVignette(v, kind, 0.1, 1.0), 0, 0), 0.1 * L(0.4), tolerance);
    v.style = 3;  // no priority: plain darkening
    EXPECT_NEAR(Pixel(RunVignette(v, kind, 0.5, 0.5), 0, 0), 0.5 * L(0.4), tolerance);
    // v is shared by both buffer kinds, so style 1 must be restored or the next round would test
    // its first two cases without priority.
    v.style = 1;
  }
}

TEST(PostCropVignette, ShapesFitTheCrop) {
  wz_host host;
  wz_negative negative(host);
  const wz_post_crop_vignette_function f(0.5, 0.5, 0.5, false);
  // Sets up a stage without a pipe so that its shape can be queried directly. Roundness reaches it
  // only through the argument, as -100 to -1.0; the settings record keeps 0.
  auto stage = [&](int32 roundness, const wz_crop_params& crop) {
    wz_params s = Vignette{.amount = 50}.Settings();
    s.fCrop = crop;
    auto st = std::make_unique<wz_stage_post_crop_vignette>();
    st->Setup(host, negative, s, kArea, roundness * 0.01, f, 1.0);
    return st;
  };
  // Roundness 0: the ellipse through the crop's corners; its edge midpoints
  // lie at 0.5. The crop here is the middle half of the picture.
  wz_crop_params crop;
  // Crop edges are fractions of the picture: rows 10 to 30 and columns 15 to 45 of the 40 x 60
  // area.
  crop.fTop = 0.25;
  crop.fBottom = 0.75;
  crop.fLeft = 0.25;
  crop.fRight = 0.75;
  crop.fHasCrop = true;
  const auto ellipse = stage(0, crop);
  EXPECT_NEAR(ellipse->ShapeRadius(9, 14), 1.0, 0.08);  // pixel at the crop's corner (10, 15)
  // The values fit a squared distance: with each axis scaled to the crop, the corner gives (1 + 1)
  // / 2 = 1 and an edge midpoint (1 + 0) / 2 = 0.5.
  EXPECT_NEAR(ellipse->ShapeRadius(19, 14), 0.5, 0.06);
  EXPECT_NEAR(ellipse->ShapeRadius(20, 30), 0.0, 0.005);
  EXPECT_EQ(ellipse->ShapeRadius(0, 0), 1.0f);  // beyond the shape: pinned
  // Roundness -100 on a landscape picture: the tightest rounded rectangle,
  // flat inside 0.45 of the centre across.
  const auto box = stage(-100, wz_crop_params());
  // 0.45 of 60 columns is 27 on either side of column 30, so pixels 3 to 56 are flat, and 2 and 57
  // are the first ones outside.
  EXPECT_EQ(box->ShapeRadius(19, 3), 0.0f);
  EXPECT_EQ(box->ShapeRadius(19, 56), 0.0f);
  EXPECT_GT(box->ShapeRadius(19, 2), 0.0f);
  EXPECT_GT(box->ShapeRadius(19, 57), 0.0f);
  // A portrait crop turns the flat part upright.
  wz_crop_params tall;
  // Columns 24 to 36 remain, a strip 12 wide, so the long axis is now vertical.
  tall.fLeft = 0.4;
  tall.fRight = 0.6;
  tall.fHasCrop = true;
  const auto upright = stage(-100, tall);
  EXPECT_EQ(upright->ShapeRadius(3, 29), 0.0f);
  EXPECT_GT(upright->ShapeRadius(0, 29), 0.0f);
  EXPECT_GT(upright->ShapeRadius(20, 24), 0.0f);
}

TEST(PostCropVignette, SettingsTests) {
  // A vignette is wanted when the amount is not 0, the style is the one asked for and nothing
  // suppresses it. Darkening with priority needs a negative amount and style 1 or 2, whatever
  // style was asked for.
  struct Case {
    int32 amount, style;
    bool suppressed;
    int32 asked;
    bool wanted, priorityDarkens;
  } cases[] = {
      {0, 1, false, 1, false, false},  {-20, 1, false, 1, true, true}, {-20, 2, false, 1, false, true},
      {-20, 3, false, 3, true, false}, {20, 2, false, 2, true, false}, {20, 2, true, 2, false, false},
  };
  for (const Case& k : cases) {
    Vignette v;
    v.amount = k.amount;
    v.style = k.style;
    const wz_params s = v.Settings();
    EXPECT_EQ(PostCropVignetteWanted(s.fAdjust, k.asked, k.suppressed), k.wanted) << k.amount << " " << k.style;
    EXPECT_EQ(PostCropVignetteDarkensWithPriority(s.fAdjust), k.priorityDarkens) << k.amount << " " << k.style;
  }
  wz_params s;
  EXPECT_FALSE(PostCropVignettePreview(s));
  // Entry 3 alone is enough to report a preview; Vignette::Settings uses entry 2.
  s.fVignettePreview[3] = 1;
  EXPECT_TRUE(PostCropVignettePreview(s));
}

}  // namespace post_crop_vignette_test
