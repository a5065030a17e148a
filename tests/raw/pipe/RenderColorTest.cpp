#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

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
