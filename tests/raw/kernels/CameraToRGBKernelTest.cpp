#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

template <typename T>
T Read(const std::string& bytes, size_t& at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  at += sizeof v;
  return v;
}

}  // namespace

// The float three- and four-channel kernels against the numpy replica in
// tests/data/raw/abc_to_rgb.py: plain conversion, clipping below white,
// highlight scales, every piece of the excess and the pull of clipped
// pixels, greys and primaries included. The kernels work in place here, as
// the stages use them, over two rows.
TEST(CameraToRGBKernel, FloatKernelsMatchTheNumpyReplica) {
  kestrin_test::TempFolder folder("raw-abc");
  const std::string out = folder / "cases.bin";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/abc_to_rgb.py"}, out), 0);
  const std::string bytes = kestrin_test::Slurp(out);
  size_t at = 0;
  int cases[5] = {};
  while (at < bytes.size()) {
    const uint32_t k = Read<uint32_t>(bytes, at);
    ASSERT_TRUE(k == 3 || k == 4);
    float w[3] = {};
    for (uint32_t i = 0; i + 1 < k; ++i) w[i] = Read<float>(bytes, at);
    const float clip = Read<float>(bytes, at), highlight = Read<float>(bytes, at);
    float m[12];
    for (uint32_t i = 0; i < 3 * k; ++i) m[i] = Read<float>(bytes, at);
    const uint32_t n = Read<uint32_t>(bytes, at);
    std::vector<float> planes(k * size_t(n)), expected(3 * size_t(n));
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t p = 0; p < k; ++p) planes[p * n + i] = Read<float>(bytes, at);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t p = 0; p < 3; ++p) expected[p * n + i] = Read<float>(bytes, at);
    float* p[4] = {planes.data(), planes.data() + n, planes.data() + 2 * n, planes.data() + (k - 1) * size_t(n)};
    const int32_t step = int32_t(n / 2);
    if (k == 3)
      gWZRawKernelTable.ConvertABCtoRGB32(p[0], p[1], p[2], p[0], p[1], p[2], 2, n / 2, step, step, w[0], w[1], clip,
                                          highlight, m);
    else
      gWZRawKernelTable.ConvertABCDtoRGB32(p[0], p[1], p[2], p[3], p[0], p[1], p[2], 2, n / 2, step, step, w[0], w[1],
                                           w[2], clip, highlight, m);
    float worst = 0.0f;
    for (size_t i = 0; i < 3 * size_t(n); ++i) worst = std::max(worst, std::abs(planes[i] - expected[i]));
    EXPECT_LE(worst, 2e-6f) << k << " channels, case " << cases[k];
    ++cases[k];
  }
  EXPECT_EQ(cases[3], 5);
  EXPECT_EQ(cases[4], 4);
}

// The signed 16-bit kernels (three and four channels) against the same
// replica: the plain path exactly in integers, clipping below white and
// highlight recovery, which round at every fixed-point step, within a few
// steps of the float form; in place over two rows.
TEST(CameraToRGBKernel, SignedKernelsMatchTheNumpyReplica) {
  kestrin_test::TempFolder folder("raw-abc16");
  const std::string out = folder / "cases.bin";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/abc_to_rgb.py", "s16"}, out),
            0);
  const std::string bytes = kestrin_test::Slurp(out);
  size_t at = 0;
  int cases[5] = {};
  while (at < bytes.size()) {
    const uint32_t k = Read<uint32_t>(bytes, at);
    ASSERT_TRUE(k == 3 || k == 4);
    uint32_t w[3] = {};
    for (uint32_t i = 0; i + 1 < k; ++i) w[i] = Read<uint32_t>(bytes, at);
    const uint32_t clip = Read<uint32_t>(bytes, at), highlight = Read<uint32_t>(bytes, at);
    const uint32_t shift = Read<uint32_t>(bytes, at);
    int32_t m[12];
    for (uint32_t i = 0; i < 3 * k; ++i) m[i] = Read<int32_t>(bytes, at);
    const uint32_t n = Read<uint32_t>(bytes, at);
    std::vector<int16_t> planes(k * size_t(n)), expected(3 * size_t(n));
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t p = 0; p < k; ++p) planes[p * n + i] = Read<int16_t>(bytes, at);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t p = 0; p < 3; ++p) expected[p * n + i] = Read<int16_t>(bytes, at);
    int16_t* p[4] = {planes.data(), planes.data() + n, planes.data() + 2 * n, planes.data() + (k - 1) * size_t(n)};
    const int32_t step = int32_t(n / 2);
    if (k == 3)
      gWZRawKernelTable.ConvertABCtoRGBS16(p[0], p[1], p[2], p[0], p[1], p[2], 2, n / 2, step, step, w[0], w[1], clip,
                                           highlight, m, shift);
    else
      gWZRawKernelTable.ConvertABCDtoRGBS16(p[0], p[1], p[2], p[3], p[0], p[1], p[2], 2, n / 2, step, step, w[0], w[1],
                                            w[2], clip, highlight, m, shift);
    const bool plain = clip == 65535 && highlight == 32768;
    int worst = 0;
    for (size_t i = 0; i < 3 * size_t(n); ++i) worst = std::max(worst, std::abs(planes[i] - expected[i]));
    EXPECT_LE(worst, plain ? 0 : 6) << k << " channels, case " << cases[k];
    ++cases[k];
  }
  EXPECT_EQ(cases[3], 2);
  EXPECT_EQ(cases[4], 2);
}

// The 16-bit highlight reconstruction step by step, identity matrix (4096 at
// shift 12), plane 0 scaled by 2, highlight scale 0x9000 (level cap 58253,
// below white): pixel 0's plane 0 reaches 80000, its capped level lies
// 14564 / 6 below white, so the gain falls from 36864 to 35499; the lift
// toward the unclipped result then brings planes 1 and 2 to h x 20000 and
// h x 10000. Pixel 1 has no excess: h x o, rounded.
TEST(CameraToRGBKernel, SignedHighlightsFollowTheIntegerSteps) {
  const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  int16_t c0[2] = {int16_t(40000 - 32768), int16_t(10000 - 32768)};
  int16_t c1[2] = {int16_t(20000 - 32768), int16_t(20000 - 32768)};
  int16_t c2[2] = {int16_t(10000 - 32768), int16_t(30000 - 32768)};
  int16_t o[3][2];
  gWZRawKernelTable.ConvertABCtoRGBS16(c0, c1, c2, o[0], o[1], o[2], 1, 2, 2, 2, 8192, 4096, 0xFFFF, 0x9000, identity,
                                       12);
  const int32_t want[3][2] = {{65535, 22500}, {22500, 22500}, {11250, 33750}};
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(o[p][i] + 32768, want[p][i]) << p << " " << i;
  // Four planes, the same first pixel with plane 2 unscaled beside it and
  // the unscaled plane 3 dark: plane 0's excess is 3 x 58253 - 3 x 65535 in
  // twelfths, X = -1820, the gain 36864 + (18432 x -1820 + 0x4000) >> 15.
  const int32_t identity4[12] = {4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0};
  int16_t c3[2] = {-32768, -32768};
  gWZRawKernelTable.ConvertABCDtoRGBS16(c0, c1, c2, c3, o[0], o[1], o[2], 1, 1, 2, 2, 8192, 4096, 4096, 0xFFFF, 0x9000,
                                        identity4, 12);
  const int32_t gain = 36864 + ((18432 * -1820 + 0x4000) >> 15);
  EXPECT_EQ(gain, 35840);
  EXPECT_EQ(o[0][0] + 32768, 65535);
  // Before the lift plane 1 is (gain x 20000 + 0x4000) >> 15; the lift takes
  // it to h x 20000 all the same.
  EXPECT_LT((gain * 20000 + 0x4000) >> 15, 22500);
  EXPECT_EQ(o[1][0] + 32768, 22500);
  EXPECT_EQ(o[2][0] + 32768, 11250);
}
