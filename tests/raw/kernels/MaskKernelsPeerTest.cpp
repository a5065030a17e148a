/*
 * Draws 20000 pairs (t, k) from a fixed seed, passes them as raw float32 through a temporary
 * folder to a Python program, and compares its output with wz_ellipse_falloff. The program returns
 * three floats per pair: the step-for-step value, which must match exactly, then the values
 * checked when k is 1 and when k is 0, which may differ by 2e-6.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "raw/kernels/wz_mask_kernels.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

// The dab edge curve equals numpy's float32 evaluation step for step, and
// its two named feathers follow their closed forms.
TEST(MaskKernelsPeer, FalloffMatchesNumpyFloat32) {
  constexpr uint32_t kCount = 20000;
  std::mt19937 random(141);
  std::uniform_real_distribution<float> t(0.0f, 1.0f), k(-1.0f, 1.0f);
  std::vector<float> pairs(2 * kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    pairs[2 * i] = t(random);
    // Thirds of the pairs get k exactly 1, exactly 0 and random, because a random draw would
    // hardly ever reach the closed-form checks.
    pairs[2 * i + 1] = i % 3 == 0 ? 1.0f : (i % 3 == 1 ? 0.0f : k(random));
  }
  kestrin_test::TempFolder folder("falloff-peer");
  kestrin_test::WriteFile(folder / "in.f32",
                          std::string(reinterpret_cast<const char*>(pairs.data()), pairs.size() * sizeof(float)));
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/mask_falloff_peer.py",
                                      folder / "in.f32", folder / "out.f32"}),
            0);
  std::ifstream file(folder / "out.f32", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 3 * kCount * sizeof(float));
  std::vector<float> numpy(3 * kCount);
  std::memcpy(numpy.data(), bytes.data(), bytes.size());
  // Mismatches are counted, so a broken curve fails once instead of thousands of times.
  uint32_t unequal = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    const float tt = pairs[2 * i], kk = pairs[2 * i + 1];
    const float ours = wz_ellipse_falloff(tt, kk);
    if (ours != numpy[3 * i]) ++unequal;
    if (kk == 1.0f) {
      EXPECT_NEAR(ours, numpy[3 * i + 1], 2e-6f) << tt;
    }
    if (kk == 0.0f) {
      EXPECT_NEAR(ours, numpy[3 * i + 2], 2e-6f) << tt;
    }
  }
  EXPECT_EQ(unequal, 0u);
}
