#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/pipe/wz_stage_ycc.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

const dng_int_rect kImage(3, 5, 70, 301);

// Synthetic samples through the conversion between two linear spaces, on
// tiles of the given kind; what reaches a sink of the destination's planes.
std::vector<uint16_t> Convert(const dng_color_space& src, const dng_color_space& dst, uint32 kind,
                              uint32* stages = nullptr) {
  wz_host host;
  wz_pipe pipe;
  SourceStage source(src.IsMonochrome() ? 1 : 3);
  CaptureStage sink(kImage, dst.IsMonochrome() ? 1 : 3);
  pipe.AppendStage(&source, false);
  AppendStage_ConvertColorSpace(host, pipe, src, dst, false, false);
  if (stages) *stages = pipe.StageCount() - 1;
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, kImage, kind);
  return std::move(sink.fPixels);
}

}  // namespace

TEST(GrayStages, WeightsFromTheMatrix) {
  struct Case {
    real64 m[3];
    uint16 w[3];
  };
  const Case cases[] = {
      {{0.3, 0.59, 0.11}, {4915, 9667, 1802}},  // the rounding carried along keeps the sum at 16384
      {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {5461, 5462, 5461}},
      {{1.2, -0.2, 0.0}, {19661, 0, 0}},  // a negative entry weighs nothing
  };
  for (const Case& c : cases) {
    dng_matrix m(1, 3);
    for (uint32 i = 0; i < 3; ++i) m[0][i] = c.m[i];
    const wz_stage_rgb_gray stage(m);
    for (uint32 i = 0; i < 3; ++i) EXPECT_EQ(stage.Weights()[i], c.w[i]) << (&c - cases) << " " << i;
  }
  EXPECT_THROW(wz_stage_rgb_gray(dng_matrix(3, 3)), dng_exception);
}

// Linear grey to linear RGB repeats the plane; linear RGB to linear grey
// mixes by the spaces' matrix, on 16-bit and float tiles alike.
TEST(GrayStages, ConvertBetweenGreyAndColour) {
  const dng_color_space& grey = dng_space_Gray_Linear::Get();
  const dng_color_space& rgb = dng_space_ProPhoto_Linear::Get();
  const dng_matrix toGrey = dng_matrix_multiply(grey.MatrixFromPCS(), rgb.MatrixToPCS());
  const wz_stage_rgb_gray mix(toGrey);
  const uint16* w = mix.Weights();
  for (uint32 kind : {wz_buffer_16, wz_buffer_32}) {
    SCOPED_TRACE(kind);
    uint32 stages = 0;
    const std::vector<uint16_t> colour = Convert(grey, rgb, kind, &stages);
    EXPECT_EQ(stages, 1u);
    const std::vector<uint16_t> mono = Convert(rgb, grey, kind, &stages);
    EXPECT_EQ(stages, 1u);
    int32 worst = 0;
    for (int32 r = kImage.t; r < kImage.b; ++r)
      for (int32 c = kImage.l; c < kImage.r; ++c) {
        const size_t i = size_t(r - kImage.t) * kImage.Width() + size_t(c - kImage.l);
        for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(colour[3 * i + p], SyntheticSample(r, c, 0)) << r << "," << c;
        const int64_t sum = w[0] * int64_t(SyntheticSample(r, c, 0)) + w[1] * int64_t(SyntheticSample(r, c, 1)) +
                            w[2] * int64_t(SyntheticSample(r, c, 2));
        const int64_t expected = std::min<int64_t>((sum + 8192) >> 14, 65535);
        worst = std::max(worst, int32(std::abs(mono[i] - expected)));
      }
    EXPECT_EQ(worst, 0);
  }
}

// The colour-difference pair in a pipe: x = 0 turns every pixel into its
// luma; the signed-only stages get signed tiles from an unsigned source.
TEST(GrayStages, ColourDifferencePairInAPipe) {
  EXPECT_EQ(wz_stage_RGBtoYCC(1.0).C1(), 2877);
  EXPECT_EQ(wz_stage_RGBtoYCC(1.0).C2(), 1024);
  EXPECT_THROW(wz_stage_RGBtoYCC(std::nan("")), dng_exception);
  wz_host host;
  wz_pipe pipe;
  SourceStage source;
  CaptureStage sink(kImage);
  pipe.AppendStage(&source, false);
  AppendStage_RGBtoYCC(host, pipe, 0.0);
  AppendStage_YCCtoRGB(host, pipe);
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, kImage, wz_buffer_16);
  for (int32 r = kImage.t; r < kImage.b; r += 7)
    for (int32 c = kImage.l; c < kImage.r; c += 5) {
      const int32 y = (729 * SyntheticSample(r, c, 1) + 295 * SyntheticSample(r, c, 0) + 512) >> 10;
      for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(sink.At(r, c, p), y) << r << "," << c << " plane " << p;
    }
}
