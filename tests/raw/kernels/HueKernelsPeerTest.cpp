/*
 * Checks the hue kernel against an independent implementation: random pixels go to a Python script
 * as raw floats, all red, then all green, then all blue, and its hues come back as doubles in the
 * same pixel order. The exit status and the file size are asserted before the bytes are used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

// The hue of a million pixels agrees with Python's colorsys to float
// rounding (hues near 6 and near 0 are the same colour).
TEST(HueKernelsPeer, HueMatchesColorsys) {
  constexpr uint32_t kCount = 1000000;
  std::mt19937 random(98);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> rgb(3 * kCount);
  for (float& v : rgb) v = value(random);
  kestrin_test::TempFolder folder("hue-peer");
  kestrin_test::WriteFile(folder / "in.f32",
                          std::string(reinterpret_cast<const char*>(rgb.data()), rgb.size() * sizeof(float)));
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/hue_peer.py",
                                      folder / "in.f32", folder / "out.f64"}),
            0);
  std::ifstream file(folder / "out.f64", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kCount * sizeof(double));
  std::vector<double> expected(kCount);
  std::memcpy(expected.data(), bytes.data(), bytes.size());

  std::vector<float> form(4 * kCount);
  float* f = form.data();
  gWZRawKernelTable.ConvertRGBToHueRange32(rgb.data(), rgb.data() + kCount, rgb.data() + 2 * kCount, f, f + kCount,
                                           f + 2 * kCount, f + 3 * kCount, 1, kCount, kCount, kCount);
  double worst = 0.0;
  for (uint32_t i = 0; i < kCount; ++i) {
    const double d = std::fabs(double(f[2 * kCount + i]) - expected[i]);
    // Distance around the circle of 6: hues 5.9 and 0.1 differ by 5.8 directly, but by 0.2 across
    // the wrap.
    worst = std::max(worst, std::min(d, 6.0 - d));
  }
  // Just above the spacing of floats between 4 and 8, 2^-21 or about 4.8e-7.
  EXPECT_LE(worst, 5e-7);
}
