/*
 * Runs the rollover overlay over a constant three-plane float image and compares the result with
 * values worked out by hand. Selected builds the correction lists, Display the overlay settings,
 * and Overlaid puts both through a pipe and returns the whole image as one vector. That vector is
 * planar: sample i of plane k sits at k * kPlane + i, which the index arithmetic in the tests
 * relies on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raw/local/wz_stage_rollover_mask.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace rollover_mask_test {

namespace {

using namespace raw_local_test;
using raw_stages_test::MakeImage;
using raw_stages_test::ReadImage;
using raw_stages_test::RunPipe;

// Rectangles are top, left, bottom, right, so this is 40 rows of 56 columns and kPlane is 2240.
const dng_int_rect kArea(0, 0, 40, 56);
const size_t kPlane = size_t(kArea.Height()) * kArea.Width();

// Planes 0.2, 0.5 and 0.8 across the image.
std::unique_ptr<wz_image> Input() {
  std::vector<float> samples(3 * kPlane);
  for (size_t i = 0; i < kPlane; ++i) {
    samples[i] = 0.2f;
    samples[kPlane + i] = 0.5f;
    samples[2 * kPlane + i] = 0.8f;
  }
  return MakeImage(kArea, 3, ttFloat, samples);
}

// The masks that 1 everywhere gives, at the MaskValue.
wz_mask_ref Everywhere(double value = 1.0) { return Gradient(-1.0, 0.5, -0.5, 0.5, value); }

// Builds one record holding the given masks and selects by index. The list has that single record,
// so index 0 finds it and index 1 points past the end.
wz_local_correction_lists Selected(std::vector<wz_mask_ref> masks, int32 index = 0) {
  wz_local_correction_lists lists;
  wz_local_correction_record c;
  c.SetValue(0, 0.5f);
  for (auto& m : masks) c.AddMask(m);
  lists.ListByKind(0).push_back(c);
  lists.SetSelection({1, 0, index});
  return lists;
}

std::vector<float> Overlaid(const wz_local_correction_lists& lists, const wz_rollover_display& display,
                            bool* appended = nullptr) {
  auto context = std::make_shared<wz_local_render_context>(kArea, 1.4, 0);
  auto input = Input();
  auto out = RunPipe(*input, 3, 2, [&](dng_host&, wz_pipe& pipe) {
    // The pipe is at hand only inside this callback, so the result of the append leaves through
    // the pointer, which may be null.
    const bool a = AppendRolloverMask(pipe, lists, display, context);
    if (appended) *appended = a;
  });
  return ReadImage<float>(*out);
}

wz_rollover_display Display(float opacity, float mix, bool invert = false) {
  wz_rollover_display d;
  d.fColor[0] = 1.0f;
  d.fColor[1] = 0.25f;
  d.fColor[2] = 0.0f;
  d.fOpacity = opacity;
  d.fMix = mix;
  d.fInvert = invert;
  return d;
}

TEST(RolloverMask, AddedOnlyForAnExistingSelection) {
  // Starts as true so that the first EXPECT_FALSE proves the run stored a result.
  bool appended = true;
  const auto input = ReadImage<float>(*Input());
  EXPECT_EQ(Overlaid(Selected({Everywhere()}, 1), Display(1, 1), &appended), input);
  EXPECT_FALSE(appended);
  auto none = Selected({Everywhere()});
  none.SetSelection({0, 0, 0});
  Overlaid(none, Display(1, 1), &appended);
  EXPECT_FALSE(appended);
  Overlaid(Selected({Everywhere()}), Display(1, 1), &appended);
  EXPECT_TRUE(appended);
}

TEST(RolloverMask, BlendsTheColourByOpacityAndMix) {
  const auto input = ReadImage<float>(*Input());
  const float color[3] = {1.0f, 0.25f, 0.0f}, p[3] = {0.2f, 0.5f, 0.8f};
  const struct {
    float opacity, mix, maskValue;
    bool invert;
    float c;  // the overlay's weight
  } cases[] = {
      {0.0f, 0.5f, 1.0, false, 0.0f},                                   // opacity 0 changes nothing
      {1.0f, 0.0f, 1.0, false, 1.0f},                                   // mix 0 multiplies by the colour
      {1.0f, 1.0f, 1.0, false, 1.0f},                                   // mix 1 paints the colour
      {1.0f, 1.0f, 0.5, false, 0.75f},                                  // m 0.5 gives c = 0.75
      {0.5f, 0.5f, 0.5, false, 0.375f}, {1.0f, 1.0f, 1.0, true, 0.0f},  // inverted full mask: nothing
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.opacity << " " << t.mix << " " << t.maskValue << " " << t.invert);
    const auto out = Overlaid(Selected({Everywhere(t.maskValue)}), Display(t.opacity, t.mix, t.invert));
    if (t.c == 0.0f) {
      // Exact equality, not a tolerance: a weight of zero must hand the input through unchanged.
      EXPECT_EQ(out, input);
      continue;
    }
    // f is the painted share of the weight and c - f the multiplied share. For opacity, mix and
    // mask all 0.5, c is 0.375 and f 0.1875, so plane 1 gives 0.5 * 0.625 + 0.1875 * 0.125 +
    // 0.1875 * 0.25 = 0.3828125.
    const float f = t.mix * t.c;
    for (int k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(out[k * kPlane + 300], p[k] * (1 - t.c) + (t.c - f) * p[k] * color[k] + f * color[k]) << k;
  }
  // Mix 0, opacity 1: the input times the colour; mix 1: the colour.
  const auto multiplied = Overlaid(Selected({Everywhere()}), Display(1, 0));
  EXPECT_FLOAT_EQ(multiplied[kPlane + 7], 0.125f);
  const auto painted = Overlaid(Selected({Everywhere()}), Display(1, 1));
  EXPECT_FLOAT_EQ(painted[7], 1.0f);
  EXPECT_FLOAT_EQ(painted[2 * kPlane + 7], 0.0f);
}

TEST(RolloverMask, AnInvertedEmptyMaskCoversEverything) {
  // No masks draw nothing; inverted, the overlay is the opacity everywhere.
  const auto out = Overlaid(Selected({}), Display(0.5f, 1.0f, true));
  // Half of the input, 0.1, plus half of the colour, 0.5, is 0.6; the last sample of plane 1 gets
  // 0.25 + 0.125 = 0.375.
  EXPECT_FLOAT_EQ(out[0], 0.2f * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(out[kPlane + kPlane - 1], 0.5f * 0.5f + 0.125f);
  EXPECT_EQ(Overlaid(Selected({}), Display(0.5f, 1.0f, false)), ReadImage<float>(*Input()));
}

}  // namespace

}  // namespace rollover_mask_test
