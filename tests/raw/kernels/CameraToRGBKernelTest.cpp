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
// highlight recovery within one step of the float form, in place over two
// rows.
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
    EXPECT_LE(worst, plain ? 0 : 1) << k << " channels, case " << cases[k];
    ++cases[k];
  }
  EXPECT_EQ(cases[3], 2);
  EXPECT_EQ(cases[4], 2);
}
