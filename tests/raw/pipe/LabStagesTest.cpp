#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_lab.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

// Pixels of one row, planes interleaved, through get -> stages -> put.
template <typename T>
std::vector<T> RunRow(const std::vector<T>& pixels, uint32 planesIn, uint32 planesOut, uint32 type,
                      std::initializer_list<wz_pipe_stage*> stages) {
  const dng_int_rect bounds(0, 0, 1, int32(pixels.size() / planesIn));
  auto buffer = [&](std::vector<T>& v, uint32 planes) {
    dng_pixel_buffer b;
    b.fArea = bounds;
    b.fPlanes = planes;
    b.fColStep = int32(planes);
    b.fRowStep = int32(v.size());
    b.fPlaneStep = 1;
    b.fPixelType = type;
    b.fPixelSize = sizeof(T);
    b.fData = v.data();
    return b;
  };
  std::vector<T> in = pixels, out(bounds.Width() * planesOut);
  wz_image src(bounds, planesIn, type, gDefaultDNGAllocator);
  src.Put(buffer(in, planesIn));
  wz_image dst(bounds, planesOut, type, gDefaultDNGAllocator);
  wz_host host;
  wz_pipe pipe;
  AppendStage_GetImage(pipe, src);
  for (wz_pipe_stage* s : stages) pipe.AppendStage(s, true);
  pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
  pipe.PrepareAndRun(host, bounds, type == ttFloat ? wz_buffer_32 : wz_buffer_16);
  dng_pixel_buffer o = buffer(out, planesOut);
  dst.Get(o);
  return out;
}

}  // namespace

TEST(LabStages, XYZToLabEdgesAndRoundTrip) {
  // X, Y, Z triples in the signed coding.
  const std::vector<int16> edges = {-32768, -32768, -32768, -16384, -16384, -16384, 0, 0, 0};
  const std::vector<int16> lab = RunRow<int16>(edges, 3, 3, ttSShort, {new wz_stage_xyz_lab});
  EXPECT_EQ(lab, (std::vector<int16>{-32768, 0, 0, 0, 0, 0, 32767, 0, 0}));

  // Lightness-encoded XYZ as colours give it: Y up to the white (L* = 100
  // at the top of the signed range) and X, Z within a colourful distance.
  std::vector<int16> xyz;
  for (int32 i = 0; i < 300; ++i) {
    const int32 y = -int32(SyntheticSample(i, 0, 0) % 32768) - 1;
    const int32 dx = int32(SyntheticSample(i, 0, 1) % 16001) - 8000;
    const int32 dz = int32(SyntheticSample(i, 0, 2) % 16001) - 8000;
    xyz.push_back(int16(std::clamp(y + dx, -32768, 32767)));
    xyz.push_back(int16(y));
    xyz.push_back(int16(std::clamp(y + dz, -32768, 32767)));
  }
  const std::vector<int16> back = RunRow<int16>(xyz, 3, 3, ttSShort, {new wz_stage_xyz_lab, new wz_stage_lab_xyz});
  for (size_t i = 0; i < xyz.size(); ++i) {
    // a* and b* keep the differences to about 1 part in 2^11.
    const int32 d = std::abs(int32(back[i]) - int32(xyz[i]));
    ASSERT_LE(d, 12) << i << ": " << xyz[i] << " -> " << back[i];
  }
}

TEST(LabStages, LabGammaCurves) {
  const wz_encode_lab_gamma encode;
  const wz_decode_lab_gamma decode;
  // The flat-XYZ white (32768 / 65535) encodes to L* = 100 at the same scale.
  EXPECT_NEAR(encode.Evaluate(32768.0 / 65535.0), 32768.0 / 65535.0, 1e-7);
  EXPECT_EQ(encode.Evaluate(0.0), 0.0);
  for (double x : {0.0, 0.001, 0.004, 0.1, 0.5, 0.9, 1.0}) {
    // The two scale constants are not exact reciprocals: about 3e-8 apart.
    EXPECT_NEAR(decode.Evaluate(encode.Evaluate(x)), x, 1e-7 * x) << x;
    EXPECT_NEAR(encode.EvaluateInverse(encode.Evaluate(x)), x, 1e-7 * x) << x;
    EXPECT_NEAR(decode.EvaluateInverse(x), encode.Evaluate(x), 1e-15) << x;
  }
}

TEST(LabStages, RGBToGray) {
  const std::vector<real32> rgb = {1, 1, 1, -1, 0, 0, 0.2f, 0.4f, 0.8f, 2, 2, 2};
  const std::vector<real32> gray = RunRow<real32>(rgb, 3, 1, ttFloat, {new wz_stage_RGBToGray});
  EXPECT_EQ(gray[0], 1.0f);
  EXPECT_EQ(gray[1], 0.0f);
  EXPECT_FLOAT_EQ(gray[2], 0.3f * 0.2f + 0.59f * 0.4f + 0.11f * 0.8f);
  EXPECT_EQ(gray[3], 2.0f);  // over-range passes through
}

// Linear ProPhoto colours to Lab and back, 16-bit tiles throughout.
TEST(LabStages, LabPathRoundTrips) {
  std::vector<uint16> rgb;
  for (int32 i = 0; i < 500; ++i)
    for (uint32 p = 0; p < 3; ++p) rgb.push_back(uint16(8192 + SyntheticSample(i, 1, p) % 49152));
  std::vector<uint16> back;
  {
    const dng_int_rect bounds(0, 0, 1, 500);
    dng_pixel_buffer b;
    b.fArea = bounds;
    b.fPlanes = 3;
    b.fColStep = 3;
    b.fRowStep = int32(rgb.size());
    b.fPlaneStep = 1;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = rgb.data();
    wz_image src(bounds, 3, ttShort, gDefaultDNGAllocator), dst(bounds, 3, ttShort, gDefaultDNGAllocator);
    src.Put(b);
    wz_host host;
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_ToLab(host, pipe);
    EXPECT_EQ(pipe.StageCount(), 4u);
    AppendStage_FromLab(host, pipe);
    pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
    pipe.PrepareAndRun(host, bounds, wz_buffer_16);
    back.resize(rgb.size());
    b.fData = back.data();
    dst.Get(b);
  }
  int32 worst = 0;
  for (size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(int32(back[i]) - int32(rgb[i])));
  // Two fixed-point matrices, the 16-bit curve tables and the 11-bit Lab factors.
  EXPECT_LE(worst, 20);
}
