// The hue/saturation map kernels (slots 137 and 138): a map with a single
// saturation division reads only its own entries.
#include <gtest/gtest.h>

#include <vector>

#include "raw/kernels/wz_reference_kernels.h"

namespace {

TEST(HueSatMapKernels, OneSaturationDivisionReadsOnlyItsEntries) {
  // Two hues, one saturation column, two value planes, exactly sized (the
  // address sanitizer sees a read past the end); every entry scales the
  // value by one half.
  constexpr uint32_t kHues = 2, kSats = 1, kVals = 2;
  std::vector<float> table((kHues + 1) * kSats * kVals * 4);
  for (size_t i = 0; i < table.size(); i += 4) {
    table[i] = 0.0f;
    table[i + 1] = 1.0f;
    table[i + 2] = 0.5f;
  }
  float r[3] = {0.8f, 0.2f, 1.0f}, g[3] = {0.4f, 0.2f, 0.0f}, b[3] = {0.2f, 0.2f, 1.0f};
  RefApplyHueSatMap32(r, g, b, 3, table.data(), kHues, kSats);
  EXPECT_FLOAT_EQ(r[0], 0.4f);
  EXPECT_FLOAT_EQ(g[1], 0.1f);
  EXPECT_FLOAT_EQ(b[2], 0.5f);
  RefApplyHueSatMap3D32(r, g, b, 3, table.data(), kHues, kSats, kVals, nullptr, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(r[0], 0.2f);
  EXPECT_FLOAT_EQ(g[1], 0.05f);
  EXPECT_FLOAT_EQ(b[2], 0.25f);
}

}  // namespace
