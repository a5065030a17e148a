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

// The float three-channel kernel against the numpy replica in
// tests/data/raw/abc_to_rgb.py: plain conversion, clipping below white,
// highlight scales and the pull of clipped pixels, greys and primaries
// included. The kernel works in place here, as the stage uses it.
TEST(CameraToRGBKernel, FloatThreeChannelsMatchTheNumpyReplica) {
  kestrin_test::TempFolder folder("raw-abc");
  const std::string out = folder / "cases.bin";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/abc_to_rgb.py"}, out), 0);
  const std::string bytes = kestrin_test::Slurp(out);
  size_t at = 0;
  int cases = 0;
  while (at < bytes.size()) {
    const float w0 = Read<float>(bytes, at), w1 = Read<float>(bytes, at), clip = Read<float>(bytes, at),
                highlight = Read<float>(bytes, at);
    float m[9];
    for (float& v : m) v = Read<float>(bytes, at);
    const uint32_t n = Read<uint32_t>(bytes, at);
    std::vector<float> planes(3 * size_t(n)), expected(3 * size_t(n));
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t p = 0; p < 3; ++p) planes[p * n + i] = Read<float>(bytes, at);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t p = 0; p < 3; ++p) expected[p * n + i] = Read<float>(bytes, at);
    // Two rows, to exercise the row steps.
    float* p0 = planes.data();
    float* p1 = p0 + n;
    float* p2 = p1 + n;
    gWZRawKernelTable.ConvertABCtoRGB32(p0, p1, p2, p0, p1, p2, 2, n / 2, int32_t(n / 2), int32_t(n / 2), w0, w1, clip,
                                        highlight, m);
    float worst = 0.0f;
    for (size_t i = 0; i < planes.size(); ++i) worst = std::max(worst, std::abs(planes[i] - expected[i]));
    EXPECT_LE(worst, 2e-6f) << "case " << cases;
    ++cases;
  }
  EXPECT_EQ(cases, 5);
}
