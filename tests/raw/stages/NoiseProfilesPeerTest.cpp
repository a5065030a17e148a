#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raw/stages/wz_noise_flatten.h"
#include "raw/stages/wz_noise_profiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

// Noise of the default profile's scale and offset (at ISO 800, so that it
// is well above the rounding of the levels), drawn by numpy at ten levels,
// has the same spread at every level after the flattening curve: within 5 %.
TEST(NoiseProfilesPeer, FlatteningMakesTheSpreadFlat) {
  constexpr uint32 kCount = 20000;
  const dng_noise_function noise = MakeDefaultNoiseProfile(800).NoiseFunction(0);
  kestrin_test::TempFolder folder("noise-levels");
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/noise_levels.py",
                                      std::to_string(noise.Scale()), std::to_string(noise.Offset()),
                                      std::to_string(kCount), folder / "levels.f64"}),
            0);
  std::ifstream file(folder / "levels.f64", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 10 * kCount * sizeof(double));
  std::vector<double> samples(10 * kCount);
  std::memcpy(samples.data(), bytes.data(), bytes.size());

  const wz_noise_flatten_function curve(noise);
  std::vector<double> deviations;
  for (uint32 level = 0; level < 10; ++level) {
    double sum = 0.0, squares = 0.0;
    for (uint32 i = 0; i < kCount; ++i) {
      const double y = curve.Evaluate(samples[size_t(level) * kCount + i]);
      sum += y;
      squares += y * y;
    }
    const double mean = sum / kCount;
    deviations.push_back(std::sqrt(squares / kCount - mean * mean));
  }
  const auto [lo, hi] = std::minmax_element(deviations.begin(), deviations.end());
  EXPECT_LE(*hi / *lo, 1.05);
  // Without the curve the spread grows several times over the same levels.
  EXPECT_GT(noise.Evaluate(0.95) / noise.Evaluate(0.05), 2.0);
}
