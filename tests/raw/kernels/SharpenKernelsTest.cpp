#include <gtest/gtest.h>

#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/simd/wz_encodings.h"

namespace {

int16_t Sample(double x) { return int16_t(int32_t(x * 65535.0 + 0.5) - 32768); }

}  // namespace

TEST(SharpenKernels, SqrtEncodingTableEnds) {
  const float* e = SqrtEncodingTable();
  EXPECT_EQ(e[0], 0.0f);
  EXPECT_NEAR(e[65535], 1.0f, 1e-6f);
  EXPECT_EQ(e[32768], sqrt_encode_unit(float(32768.0 / 65535.0)));
  for (uint32_t u = 1; u < 65536; ++u) ASSERT_GE(e[u], e[u - 1]) << u;
}

// Flat areas give no mask, strong edges nearly full mask, and the mask
// grows with the local spread.
TEST(SharpenKernels, EdgeMask) {
  const std::vector<int16_t> mn = {0, -32768, 0, 0, 0};
  std::vector<int16_t> mx = {0, 32767, 2000, 8000, 0};
  gWZRawKernelTable.ApplyContrastCurveS16(mn.data(), mx.data(), uint32_t(mx.size()), 8.0f);
  EXPECT_EQ(mx[0], -32768);
  EXPECT_EQ(mx[4], -32768);
  EXPECT_EQ(mx[1], 32767);
  EXPECT_LT(mx[2], mx[3]);
  // Gain 0 with the whole range as spread must not divide by zero.
  std::vector<int16_t> full = {32767};
  const int16_t black = -32768;
  RefEdgeMaskS16(&black, full.data(), 1, 0.0f);
  EXPECT_EQ(full[0], -32768);
}

// Flat luminance stays as it is whatever the strength; black stays black;
// every preview of a flat area is grey around the middle.
TEST(SharpenKernels, LuminanceSharpenFlatAndBlack) {
  wz_sharpen_luma_params p;
  const float values[12] = {0.2f, 0.25f, 0.3f, 2.0f, 0.5f, 0.4f, 3.0f, 0.0f, 0.1f, 0.1f, 0.2f, 1.5f};
  for (int i = 0; i < 12; ++i) p.p[i] = values[i];
  for (int16_t level : {int16_t(-32768), Sample(0.02), Sample(0.5), int16_t(32767)}) {
    const std::vector<int16_t> in(8, level);
    for (uint32_t mode : {0u, 3u}) {
      std::vector<int16_t> out(8);
      gWZRawKernelTable.SharpenLightnessS16(in.data(), in.data(), in.data(), in.data(), in.data(), in.data(),
                                            out.data(), 8, p, mode);
      for (int16_t o : out) EXPECT_NEAR(o, level, 1) << level << " mode " << mode;
    }
  }
  const std::vector<int16_t> mid(4, Sample(0.3));
  std::vector<int16_t> out(4);
  RefSharpenLumaS16(mid.data(), mid.data(), mid.data(), mid.data(), mid.data(), mid.data(), out.data(), 4, p, 1);
  EXPECT_NEAR(out[0], Sample(sqrt_decode_unit(0.5f)), 2);  // 0.5 in the encoding
  RefSharpenLumaS16(mid.data(), mid.data(), mid.data(), mid.data(), mid.data(), mid.data(), out.data(), 4, p, 4);
  EXPECT_NEAR(out[0], Sample(1.0), 1);  // no edge mask: full strength
}

// An edge gets steeper: the bright side brighter, the dark side darker.
TEST(SharpenKernels, LuminanceSharpenSteepensEdge) {
  wz_sharpen_luma_params p;
  const float values[12] = {1.0f, 0.25f, 0.3f, 3.0f, 0.5f, 0.3f, 2.0f, 0.0f, 0.0f, 0.03125f, 0.0f, 2.0f};
  for (int i = 0; i < 12; ++i) p.p[i] = values[i];
  const std::vector<int16_t> y = {Sample(0.3), Sample(0.6)};
  const std::vector<int16_t> small = {Sample(0.32), Sample(0.58)};
  const std::vector<int16_t> large = {Sample(0.4), Sample(0.5)};
  const std::vector<int16_t> mn = {Sample(0.25), Sample(0.25)};
  const std::vector<int16_t> mx = {Sample(0.65), Sample(0.65)};
  std::vector<int16_t> out(2);
  RefSharpenLumaS16(y.data(), small.data(), large.data(), mn.data(), mx.data(), y.data(), out.data(), 2, p, 0);
  EXPECT_LT(out[0], y[0]);
  EXPECT_GT(out[1], y[1]);
}

TEST(SharpenKernels, DeblurStep) {
  const std::vector<int16_t> y0 = {0, 0, 32000, -32768};
  std::vector<int16_t> y1 = {1000, -1000, 32767, -32768};
  const std::vector<int16_t> y3 = {0, 0, 0, -32768};
  gWZRawKernelTable.AddScaledDifferenceS16(y0.data(), y1.data(), y3.data(), 4, 0.5f);
  EXPECT_NEAR(y1[0], 500, 1);
  EXPECT_NEAR(y1[1], -500, 1);
  EXPECT_EQ(y1[2], 32767);  // pinned
  EXPECT_EQ(y1[3], -32768);
}

// The halo-limited curve: no difference leaves the source, a difference of
// 0.1 at mid grey moves it by about 0.105, and a source at white has no room.
TEST(SharpenKernels, HaloLimitedCurve) {
  const std::vector<int16_t> source = {0, 0, 0, 32767};
  const std::vector<int16_t> blurred = {0, 0, 0, 0};
  std::vector<int16_t> plane = {0, 6553, -6553, 6553};
  gWZRawKernelTable.SharpenHaloLimitedS16(source.data(), blurred.data(), plane.data(), 4, 1.0f);
  EXPECT_EQ(plane[0], 0);
  EXPECT_NEAR(plane[1], 6872, 2);
  EXPECT_NEAR(plane[2], -6873, 2);
  EXPECT_EQ(plane[3], 32767);
}

// The output sharpen's first step: black stays black, differences within
// the threshold change nothing, larger ones sharpen through luminance.
TEST(OutputSharpenKernels, UnsharpStep) {
  const std::vector<int16_t> r = {-32768, Sample(0.5), Sample(0.6)};
  const std::vector<int16_t> blur = {-32768, Sample(0.505), Sample(0.5)};
  std::vector<int16_t> o0(3), o1(3), o2(3);
  gWZRawKernelTable.SharpenRGBS16(r.data(), r.data(), r.data(), blur.data(), blur.data(), blur.data(), o0.data(),
                                  o1.data(), o2.data(), 3, 1.5f, 4.0f / 255.0f, 0.5f);
  EXPECT_EQ(o0[0], -32768);
  EXPECT_NEAR(o0[1], r[1], 1);
  EXPECT_GT(o0[2], r[2]);
  EXPECT_EQ(o0[2], o1[2]);
  EXPECT_EQ(o1[2], o2[2]);
}

// Outside the generic ramps (0 and from 250/255 up) the second step keeps
// the value; in the midtones it overlays the high pass.
TEST(OutputSharpenKernels, FinalOverlay) {
  wz_output_sharpen_final_params p{0.0f, 10.0f / 255.0f, 240.0f / 255.0f, 250.0f / 255.0f, 0.75f};
  std::vector<int16_t> x = {-32768, Sample(250.0 / 255.0), 32767, Sample(0.5), Sample(0.5)};
  const std::vector<int16_t> before = x;
  const std::vector<int16_t> y = {Sample(0.6), Sample(0.6), Sample(0.6), Sample(0.6), Sample(0.4)};
  const std::vector<int16_t> z = {Sample(0.4), Sample(0.4), Sample(0.4), Sample(0.4), Sample(0.4)};
  gWZRawKernelTable.BlendOverlayDetailS16(x.data(), y.data(), z.data(), uint32_t(x.size()), p);
  EXPECT_EQ(x[0], before[0]);
  EXPECT_EQ(x[1], before[1]);
  EXPECT_EQ(x[2], before[2]);
  EXPECT_GT(x[3], before[3]);
  EXPECT_NEAR(x[4], before[4], 1);
}
