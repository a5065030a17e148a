#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/formats/wz_camera_calibration.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace render_color_test {

namespace {

constexpr uint32 k2012 = 0x06070000;
constexpr uint32 kLegacy = 0x05000000;
constexpr int32 kShadowTint = 12;

wz_adjust_params Settings(uint32 version) {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(version);
  return s;
}

}  // namespace

using raw_stages_test::Camera;
using raw_stages_test::MakeImage;
using raw_stages_test::ReadImage;
using raw_stages_test::RunPipe;

// The exposure set-up keeps headroom for the largest white-balance factor:
// in the 2012 process as a scale given back afterwards, in older processes
// only as far as the exposure lends it.
TEST(RenderColor, HighlightExposureSetup) {
  wz_host host;
  struct Case {
    uint32 version, channels;
    int32 exposure;  // the settings' value of the process
    real64 factor;
    real64 highlight, offset, exposure2012Linear;
  };
  const Case cases[] = {
      {k2012, 3, 0, 2.0, 0.5, 1.0, 1.0},
      {k2012, 3, 0, 1.0, 1.0, 0.0, 0.0},
      {k2012, 4, 0, 2.0, 1.0, 0.0, 0.0},
      {kLegacy, 3, 0, 4.0, 1.0, 0.0, 0.0},
      {kLegacy, 3, -50, 4.0, std::exp2(-0.5), 0.0, 0.0},
      {kLegacy, 3, -200, 4.0, 0.5, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << std::dec << " channels " << c.channels);
    dng_vector neutral(c.channels);
    for (uint32 i = 0; i < c.channels; ++i) neutral[i] = 1.0;
    const auto n = Camera(host, neutral);
    wz_adjust_params s = Settings(c.version);
    s.Set(c.version == k2012 ? wz_Exposure2012 : wz_Exposure, c.exposure);
    wz_render_color_data data(s, *n);
    wz_highlight_exposure_setup(data, s, *n, c.factor);
    EXPECT_DOUBLE_EQ(data.fHighlight, c.highlight);
    EXPECT_DOUBLE_EQ(data.fExposureOffset, c.offset);
    EXPECT_DOUBLE_EQ(data.fExposure, -std::log2(c.highlight));
    if (c.version == k2012) {
      EXPECT_DOUBLE_EQ(data.fTone.fLinearExposure, c.exposure2012Linear);
    }
  }
}

// The shadow tint spreads over the channels by their analog balance and is
// lifted so that the smallest offset is 0; grey negatives get none.
TEST(RenderColor, ShadowTintOffsets) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  n->SetAnalogBalance(dng_vector_3(1, 0.5, 1));
  wz_adjust_params s = Settings(k2012);
  const dng_matrix m = dng_matrix_3by3(1, 0, 0, 0, 4, 0, 0, 0, 0.5);
  s.Set(kShadowTint, 50);
  wz_render_color_data data(s, *n);
  wz_shadow_tint_offsets(data, s, *n, m);
  // u = (-0.01, -0.02, -0.005), the smallest -0.02.
  EXPECT_NEAR(data.fShadowOffset[0], 0.01 / 1.02, 1e-15);
  EXPECT_NEAR(data.fShadowOffset[1], 0.0, 1e-15);
  EXPECT_NEAR(data.fShadowOffset[2], 0.015 / 1.02, 1e-15);
  s.Set(kShadowTint, 0);
  wz_shadow_tint_offsets(data, s, *n, m);
  for (real64 v : data.fShadowOffset) EXPECT_EQ(v, 0.0);
}

// The calibration matrix of the six hue and saturation settings, for colour
// negatives only; unset values count as 0, so default settings give the
// identity.
TEST(RenderColor, CameraWhiteMatrix) {
  wz_adjust_params s = Settings(k2012);
  const int32 values[6] = {10, -20, 30, 40, -50, 60};
  for (int32 i = 0; i < 6; ++i) s.Set(13 + i, values[i]);
  dng_matrix m;
  wz_camera_white_matrix(m, s, true);
  const dng_matrix expected = wz_calibration_matrix({10, -20, 30, 40, -50, 60});
  for (uint32 r = 0; r < 3; ++r)
    for (uint32 c = 0; c < 3; ++c) EXPECT_EQ(m[r][c], expected[r][c]);
  wz_camera_white_matrix(m, s, false);
  EXPECT_TRUE(m == dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  wz_adjust_params unset;
  wz_camera_white_matrix(m, unset, true);
  EXPECT_TRUE(m == dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
}

// A camera colour on the neutral's line comes out grey at the same level
// whatever the white balance and process, also when the camera stage scales
// for headroom; four channels go through their own stage.
TEST(RenderColor, RawLinearToRIMM) {
  wz_host host;
  for (const uint32 version : {k2012, kLegacy})
    for (const dng_vector& neutral : {dng_vector(dng_vector_3(1, 1, 1)), dng_vector(dng_vector_3(0.5, 1, 0.8))}) {
      const auto n = Camera(host, neutral);
      dng_vector raw(3);
      for (uint32 i = 0; i < 3; ++i) raw[i] = neutral[i] * 0.2;
      const dng_vector rgb = RawLinearToRIMM(host, *n, Settings(version), raw);
      for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], 0.2, 2e-3) << std::hex << version << " channel " << i;
    }
  dng_vector four(4);
  for (uint32 i = 0; i < 4; ++i) four[i] = 1.0;
  const auto n4 = Camera(host, four);
  dng_vector raw4(4);
  for (uint32 i = 0; i < 4; ++i) raw4[i] = 0.3;
  EXPECT_NEAR(RawLinearToRIMM(host, *n4, Settings(k2012), raw4)[0], 0.3, 2e-3);

  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  EXPECT_EQ(DngErrorOf([&] { RawLinearToRIMM(host, *n, Settings(k2012), dng_vector(2)); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { RawLinearToRIMM(host, *n, Settings(k2012), raw4); }), dng_error_program);
}

// The exposure that brings the brightest channel to 1, and the grey after it.
TEST(RenderColor, LinearExposureOffsets) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  const wz_adjust_params s = Settings(k2012);
  real64 grey = 7.0;
  EXPECT_EQ(wz_linear_exposure_offsets(host, *n, s, {}, grey), 0.0);
  EXPECT_EQ(wz_linear_exposure_offsets(host, *n, s, {-1.5}, grey), 1.5);
  const real64 v = std::log2(0.25 + 1.0 / 4096.0);
  EXPECT_NEAR(wz_linear_exposure_offsets(host, *n, s, {v, v, v}, grey), 2.0, 0.02);
  EXPECT_NEAR(grey, 0.0, 0.02);
}

// Luminance grey, with the colour data's offset given back over the plane.
TEST(RenderColor, RGBToGrayExposure) {
  wz_host host;
  for (const real64 offset : {0.0, 1.0}) {
    const dng_int_rect pixel(0, 0, 1, 1);
    real32 in[3] = {0.2f, 0.3f, 0.4f}, out = 0.0f;
    dng_pixel_buffer buffer;
    buffer.fArea = pixel;
    buffer.fPlanes = 3;
    buffer.fRowStep = buffer.fColStep = buffer.fPlaneStep = 1;
    buffer.fPixelType = ttFloat;
    buffer.fPixelSize = sizeof(real32);
    buffer.fData = in;
    wz_image src(pixel, 3, ttFloat, gDefaultDNGAllocator), dst(pixel, 1, ttFloat, gDefaultDNGAllocator);
    src.Put(buffer);
    wz_tone_params tone;
    wz_render_color_data data(tone);
    data.fExposureOffset = offset;
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_RGBToGrayExposure(host, pipe, data);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, pixel, wz_buffer_32);
    buffer.fPlanes = 1;
    buffer.fData = &out;
    dst.Get(buffer);
    EXPECT_NEAR(out, (0.3 * 0.2 + 0.59 * 0.3 + 0.11 * 0.4) * std::exp2(offset), 1e-6);
  }
}

// Below the clip level the analysis camera stages give what the plain camera
// stage and the given-back offset give, for three and four channels in both
// processes (the three-channel local kernel scales by its own rule); the
// grey form is their luminance. Other channel counts are refused.
TEST(RenderColor, CameraToRIMMAndGrayMatchThePlainStages) {
  wz_host host;
  dng_vector four(4);
  four[0] = 0.6, four[1] = 1.0, four[2] = 0.9, four[3] = 0.7;
  for (const uint32 version : {k2012, kLegacy})
    for (const dng_vector& neutral : {dng_vector(dng_vector_3(0.5, 1, 0.8)), four}) {
      const uint32 channels = neutral.Count();
      SCOPED_TRACE(testing::Message() << std::hex << version << std::dec << " channels " << channels);
      const auto n = Camera(host, neutral);
      const wz_adjust_params s = Settings(version);
      const dng_int_rect area(0, 0, 2, 3);
      std::vector<real32> samples;
      for (uint32 c = 0; c < channels; ++c)
        for (uint32 i = 0; i < 6; ++i) samples.push_back(real32(neutral[c] * (0.05 + 0.07 * i) * (1.0 - 0.1 * c)));
      const auto src = MakeImage(area, channels, ttFloat, samples);
      const auto plain = RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) {
        wz_render_color_data data(s, *n);
        if (channels == 3)
          AppendStage_ABCtoRGB(h, pipe, *n, s, data);
        else
          AppendStage_ABCDtoRGB(h, pipe, *n, s, data);
        if (data.fExposureOffset != 0.0) AppendStage_SimpleExposure(pipe, 3, data.fExposureOffset);
      });
      const auto rimm =
          RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) { AppendStage_CameraToRIMM(h, pipe, *n, s); });
      const auto gray =
          RunPipe(*src, 1, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) { AppendStage_CameraToGray(h, pipe, *n, s); });
      const std::vector<real32> a = ReadImage<real32>(*plain), b = ReadImage<real32>(*rimm);
      const std::vector<real32> g = ReadImage<real32>(*gray);
      for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 2e-4 * a[i] + 1e-6) << i;
      for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(g[i], 0.3 * a[i] + 0.59 * a[i + 6] + 0.11 * a[i + 12], 1e-4) << i;
      EXPECT_GT(a[5], 0.2f);
    }
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  n->SetColorChannels(2);
  wz_pipe pipe;
  EXPECT_EQ(DngErrorOf([&] { AppendStage_CameraToRIMM(host, pipe, *n, Settings(k2012)); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { AppendStage_CameraToGray(host, pipe, *n, Settings(k2012)); }), dng_error_program);
}

// A local temperature reaches the three-channel builder through the mask
// source: inside the mask a grey turns warmer (more red than blue), outside
// it stays what the builder gives without local corrections.
TEST(RenderColor, CameraToRIMMAppliesLocalTemperature) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(0.5, 1, 0.8));
  const dng_int_rect area(0, 0, 4, 4), box(0, 0, 2, 4);
  std::vector<real32> samples;
  for (const real64 c : {0.5, 1.0, 0.8}) samples.insert(samples.end(), 16, real32(0.2 * c));
  const auto src = MakeImage(area, 3, ttFloat, samples);
  const wz_adjust_params plain = Settings(k2012);
  wz_adjust_params local = plain;
  wz_local_correction correction;
  correction.fValues[wz_local_temperature] = 1.0f;
  local.fLocal.fList[0].push_back(correction);
  const auto masks = std::make_shared<raw_pipe_test::BoxMask>(wz_local_temperature, box, 1.0f);
  const auto a = ReadImage<real32>(*RunPipe(
      *src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) { AppendStage_CameraToRIMM(h, pipe, *n, plain, masks); }));
  const auto b = ReadImage<real32>(*RunPipe(
      *src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) { AppendStage_CameraToRIMM(h, pipe, *n, local, masks); }));
  for (uint32 i = 0; i < 16; ++i) {
    const bool inside = i < 8;
    EXPECT_NEAR(a[i], a[i + 32], 1e-3) << i;  // grey without local corrections
    if (inside) {
      EXPECT_GT(b[i], b[i + 32] * 1.05f) << i;
    } else {
      for (uint32 p = 0; p < 3; ++p) EXPECT_EQ(b[i + 16 * p], a[i + 16 * p]) << i;
    }
  }
}

}  // namespace render_color_test
