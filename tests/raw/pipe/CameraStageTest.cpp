#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/pipe/wz_stage_camera.h"
#include "raw/simd/wz_cpu.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

int32 ErrorOf(const dng_vector& neutral) {
  try {
    wz_stage_ABCtoRGB stage(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1), neutral, 1.0, 1.0);
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace

// White-balance factors, channel order, matrix shift and rounding, highlight
// scale and clip level as the set-up derives them from a camera neutral.
TEST(CameraStage, SetUpFromTheNeutral) {
  const dng_matrix_3by3 m(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, 0.05, -0.45, 1.4);
  const wz_stage_ABCtoRGB stage(m, dng_vector_3(0.5, 1.0, 0.8), 0.70710678, 0.9);
  EXPECT_EQ(stage.Channels(), 3u);
  EXPECT_EQ(stage.Factor16(0), 8192u);
  EXPECT_EQ(stage.Factor16(1), 4096u);
  EXPECT_EQ(stage.Factor16(2), 5120u);
  EXPECT_FLOAT_EQ(stage.Factor32(2), 1.25f);
  const uint32* order = stage.ChannelOrder();
  EXPECT_EQ(order[0], 0u);
  EXPECT_EQ(order[1], 2u);
  EXPECT_EQ(order[2], 1u);
  // Columns scaled by the neutral: row 1 is -0.15, 1.5, -0.16, so the sums
  // are at most 1.5 and 2^13 x 1.5 = 12,288 < 16,000.
  EXPECT_EQ(stage.Shift(), 13u);
  EXPECT_NEAR(stage.Matrix()[1][1], 1.5, 1.0 / 8192);
  for (uint32 k = 0; k < 9; ++k)
    EXPECT_EQ(stage.Coefficients()[k], std::lround(stage.Matrix()[k / 3][k % 3] * 8192)) << k;
  EXPECT_EQ(stage.HighlightScale16(), 23170u);
  EXPECT_EQ(stage.ClipLevel16(), 58982u);

  // A small neutral entry caps its factor; a low limit pins the clip level;
  // a large matrix lowers the shift.
  const wz_stage_ABCtoRGB extreme(dng_matrix_3by3(20, 0, 0, 0, 1, 0, 0, 0, 1), dng_vector_3(1e-6, 1, 1), 1.0, 0.1);
  EXPECT_EQ(extreme.Factor16(0), 65535u);
  EXPECT_EQ(extreme.ClipLevel16(), 32768u);
  EXPECT_EQ(extreme.Shift(), 13u);  // 20 x 1e-6 in the first column: the identity rows decide
  const wz_stage_ABCtoRGB big(dng_matrix_3by3(20, 0, 0, 0, 1, 0, 0, 0, 1), dng_vector_3(1, 1, 1), 1.0, 1.0);
  EXPECT_EQ(big.Shift(), 9u);  // 2^9 x 20 = 10,240; 2^10 x 20 = 20,480
}

// A neutral the white balance cannot divide by is a bad format before any
// stage exists.
TEST(CameraStage, NeutralsWithAZeroEntryAreRefused) {
  const struct {
    dng_vector v;
    int32 error;
  } cases[] = {
      {dng_vector_3(0.5, 1, 0.8), 0},           {dng_vector_3(0.5, 0, 0.8), 100006},
      {dng_vector_3(-0.5, 1, 0.8), 100006},     {dng_vector_3(NAN, 1, 0.8), 100006},
      {dng_vector_3(INFINITY, 1, 0.8), 100006}, {dng_vector(2), 100006},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.v), c.error) << (&c - cases);
}

// In a pipe on 16-bit tiles: with a neutral of ones, no clipping below
// white and an identity matrix, camera values come through unchanged.
TEST(CameraStage, IdentityThroughAPipe) {
  const dng_int_rect image(0, 0, 40, 130);
  wz_host host;
  wz_pipe pipe;
  SourceStage source;
  wz_stage_ABCtoRGB stage(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1), dng_vector_3(1, 1, 1), 1.0, 1.0);
  CaptureStage sink(image);
  pipe.AppendStage(&source, false);
  pipe.AppendStage(&stage, false);
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, image, wz_buffer_16);
  int32 worst = 0;
  for (int32 r = image.t; r < image.b; ++r)
    for (int32 c = image.l; c < image.r; ++c)
      for (uint32 p = 0; p < 3; ++p) worst = std::max(worst, std::abs(sink.At(r, c, p) - SyntheticSample(r, c, p)));
  EXPECT_LE(worst, 1);
}

// From a negative's colour spec: a camera whose matrix maps D50 to ones
// renders a grey as the same grey in linear ProPhoto RGB, and a brighter
// red channel pulls the white balance.
TEST(CameraStage, FromAColourSpec) {
  dng_host host;
  std::unique_ptr<dng_negative> n = dng_negative::Make(host);
  n->SetColorChannels(3);
  n->SetLinearResponseLimit(1.0);
  const dng_vector_3 d50 = dng_xyz_D50();
  auto p = std::make_unique<dng_camera_profile>();
  p->SetColorMatrix1(dng_matrix_3by3(1 / d50[0], 0, 0, 0, 1 / d50[1], 0, 0, 0, 1 / d50[2]));
  p->SetCalibrationIlluminant1(21);
  n->AddCameraProfile(std::move(p));
  dng_color_spec spec(*n, &n->CameraProfileByIndex(0));
  spec.SetWhitePointXY(dng_xy_coordinate_D50());
  const dng_matrix identity = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  std::unique_ptr<wz_stage_camera_to_rgb> stage = wz_make_camera_to_rgb_stage(*n, spec, identity, 1.0);
  const dng_vector rgb = dng_matrix_times_vector(wz_camera_to_rimm_matrix(spec, identity), dng_vector_3(1, 1, 1));
  for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], 1.0, 1e-3) << i;

  float px[3] = {0.25f, 0.25f, 0.25f};
  wz_pipe_buffer_32 buffer;
  buffer.fBuffer.fArea = dng_int_rect(0, 0, 1, 1);
  buffer.fBuffer.fPlanes = 3;
  buffer.fBuffer.fRowStep = 1;
  buffer.fBuffer.fPlaneStep = 1;
  buffer.fBuffer.fData = px;
  wz_pipe pipe;
  stage->Process_32(pipe, 0, buffer, buffer.fBuffer.fArea);
  for (float v : px) EXPECT_NEAR(v, 0.25f, 2e-3f);
}

// Four channels: the order sorts all four factors, and in a pipe a matrix
// that averages the two greens gives RGB from four 16-bit planes.
TEST(CameraStage, FourChannels) {
  dng_matrix m(3, 4);
  m[0][0] = 1;
  m[1][1] = m[1][3] = 0.5;
  m[2][2] = 1;
  dng_vector neutral(4);
  const real64 n[4] = {0.6, 1.0, 0.5, 0.9};
  for (uint32 i = 0; i < 4; ++i) neutral[i] = n[i];
  const wz_stage_ABCDtoRGB sorted(m, neutral, 1.0, 1.0);
  const uint32 expectedOrder[4] = {2, 0, 3, 1};
  for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(sorted.ChannelOrder()[i], expectedOrder[i]) << i;
  EXPECT_EQ(sorted.Factor16(3), 4551u);
  EXPECT_THROW(wz_stage_ABCDtoRGB(m, dng_vector_3(1, 1, 1), 1.0, 1.0), dng_exception);
  EXPECT_THROW(wz_stage_ABCtoRGB(m, neutral, 1.0, 1.0), dng_exception);

  for (uint32 i = 0; i < 4; ++i) neutral[i] = 1.0;
  const dng_int_rect image(0, 0, 33, 97);
  wz_host host;
  wz_pipe pipe;
  SourceStage source(4);
  wz_stage_ABCDtoRGB stage(m, neutral, 1.0, 1.0);
  CaptureStage sink(image);
  pipe.AppendStage(&source, false);
  pipe.AppendStage(&stage, false);
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, image, wz_buffer_16);
  int32 worst = 0;
  for (int32 r = image.t; r < image.b; ++r)
    for (int32 c = image.l; c < image.r; ++c) {
      const int32 green = (SyntheticSample(r, c, 1) + SyntheticSample(r, c, 3)) / 2;
      worst = std::max(worst, std::abs(sink.At(r, c, 0) - SyntheticSample(r, c, 0)));
      worst = std::max(worst, std::abs(sink.At(r, c, 1) - green));
      worst = std::max(worst, std::abs(sink.At(r, c, 2) - SyntheticSample(r, c, 2)));
    }
  EXPECT_LE(worst, 1);
}

// The fixed-point kernels, plain and with the integer highlight
// reconstruction (clipping below white, a highlight scale), agree with float
// tiles to a few steps, for three and four channels.
TEST(CameraStage, SixteenBitAndFloatTilesAgree) {
  const dng_int_rect image(0, 0, 45, 111);
  const dng_matrix_3by3 m3(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, 0.05, -0.45, 1.4);
  dng_matrix m4(3, 4);
  const real64 e4[12] = {1.2, -0.3, 0.2, -0.1, -0.2, 0.9, -0.1, 0.4, 0.1, -0.3, 1.3, -0.1};
  for (uint32 i = 0; i < 12; ++i) m4[i / 4][i % 4] = e4[i];
  dng_vector n4(4);
  const real64 n[4] = {0.5, 1.0, 0.7, 0.8};
  for (uint32 i = 0; i < 4; ++i) n4[i] = n[i];
  const struct { real64 highlight, limit; } cases[] = {{1.0, 1.0}, {0.7071, 0.9}};
  for (uint32 channels = 3; channels <= 4; ++channels)
    for (const auto& c : cases) {
      std::vector<uint16_t> out[2];
      for (uint32 k = 0; k < 2; ++k) {
        wz_host host;
        wz_pipe pipe;
        SourceStage source(channels);
        std::unique_ptr<wz_stage_camera_to_rgb> stage;
        if (channels == 3)
          stage = std::make_unique<wz_stage_ABCtoRGB>(m3, dng_vector_3(0.5, 1.0, 0.7), c.highlight, c.limit);
        else
          stage = std::make_unique<wz_stage_ABCDtoRGB>(m4, n4, c.highlight, c.limit);
        CaptureStage sink(image);
        pipe.AppendStage(&source, false);
        pipe.AppendStage(stage.get(), false);
        pipe.AppendStage(&sink, false);
        pipe.PrepareAndRun(host, image, k == 0 ? wz_buffer_16 : wz_buffer_32);
        out[k] = std::move(sink.fPixels);
      }
      int32 worst = 0;
      for (size_t i = 0; i < out[0].size(); ++i) worst = std::max(worst, std::abs(int32(out[0][i]) - int32(out[1][i])));
      EXPECT_LE(worst, 3) << channels << " channels, highlight " << c.highlight;
    }
}

// Highlight tiles (clip level 0.9, highlight scale 0.7071) on 16-bit tiles:
// with the reference kernels the stage hands them to the 16-bit slot's
// integer reconstruction (the pipe's result is that kernel's, sample for
// sample); only a vectorised float slot draws them through float strips.
TEST(CameraStage, HighlightTilesTakeTheFloatRoadOnlyWithTheVectorisedFloatSlot) {
  const dng_int_rect image(0, 0, 37, 90);
  const dng_matrix_3by3 m(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, 0.05, -0.45, 1.4);
  wz_stage_ABCtoRGB plain(m, dng_vector_3(0.5, 1.0, 0.7), 1.0, 1.0);
  wz_stage_ABCtoRGB stage(m, dng_vector_3(0.5, 1.0, 0.7), 0.7071, 0.9);
  wz_install_raw_kernels(false);
  EXPECT_FALSE(plain.HighlightsGoThroughFloat());
  EXPECT_FALSE(stage.HighlightsGoThroughFloat());
  wz_host host;
  wz_pipe pipe;
  SourceStage source;
  CaptureStage sink(image);
  pipe.AppendStage(&source, false);
  pipe.AppendStage(&stage, false);
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, image, wz_buffer_16);
  const uint32* order = stage.ChannelOrder();
  int32 k[9];
  for (uint32 j = 0; j < 3; ++j)
    for (uint32 i = 0; i < 3; ++i) k[3 * j + i] = stage.Coefficients()[3 * j + order[i]];
  uint32 mismatches = 0, highlights = 0;
  for (int32 r = image.t; r < image.b; ++r)
    for (int32 c = image.l; c < image.r; ++c) {
      int16_t in[3], out[3];
      for (uint32 i = 0; i < 3; ++i) in[i] = int16_t(SyntheticSample(r, c, order[i]) - 32768);
      RefConvertABCtoRGBS16(&in[0], &in[1], &in[2], &out[0], &out[1], &out[2], 1, 1, 1, 1, stage.Factor16(order[0]),
                            stage.Factor16(order[1]), stage.ClipLevel16(), stage.HighlightScale16(), k, stage.Shift());
      for (uint32 p = 0; p < 3; ++p) {
        mismatches += sink.At(r, c, p) != uint16_t(out[p] + 32768);
        highlights += SyntheticSample(r, c, p) > 58982;
      }
    }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(highlights, 0u);
  // Installing the SSE2 set (where the processor has it) moves them.
  wz_install_raw_kernels(true);
  EXPECT_FALSE(plain.HighlightsGoThroughFloat());
  EXPECT_EQ(stage.HighlightsGoThroughFloat(), wz_cpu_current().SSE2 != 0);
  wz_install_raw_kernels(false);
}
