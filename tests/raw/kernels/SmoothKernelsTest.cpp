#include <gtest/gtest.h>

#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// Three rows of eight samples from a function of (row, column).
template <typename F>
std::vector<float> Rows(F f) {
  std::vector<float> v(24);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c) v[r * 8 + c] = f(r, c);
  return v;
}

}  // namespace

// Flat areas and ramps come through the slope-corrected mean unchanged; a
// step taller than 1 / scale stays sharp; the joint mean follows its guide.
TEST(SmoothKernels, EdgeAwareMeans) {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  float out[6], out2[6];
  const std::vector<float> flat = Rows([](int, int) { return 0.4f; });
  const std::vector<float> ramp = Rows([](int r, int c) { return 0.1f + 0.01f * r + 0.02f * c; });
  const std::vector<float> step = Rows([](int, int c) { return c < 4 ? 0.2f : 0.8f; });
  const std::vector<float> noisy = Rows([](int r, int c) { return 0.5f + ((r + c) % 2 ? 0.01f : -0.01f); });
  k.SmoothEdgeAwareDiagonal32(flat.data() + 9, out, 6, 8, 10.0f, 1.0f);
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.4f);
  k.SmoothEdgeAwareDiagonal32(ramp.data() + 9, out, 6, 8, 10.0f, 1.0f);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], ramp[9 + i], 1e-6f);
  k.SmoothEdgeAwareDiagonal32(step.data() + 9, out, 6, 8, 1.0f / 0.3f, 1.0f);
  EXPECT_LT(out[2], 0.3f);  // left of the step, column 3
  EXPECT_GT(out[3], 0.7f);  // right of it, column 4
  k.SmoothEdgeAwareDiagonal32(noisy.data() + 9, out, 6, 8, 10.0f, 1.0f);
  for (float v : out) EXPECT_NEAR(v, 0.5f, 0.004f);

  // Where the guide steps, neither plane mixes across it.
  k.SmoothEdgeAwareJoint32(step.data() + 9, noisy.data() + 9, noisy.data() + 9, out, out2, 6, 8, 1.0f / 0.3f, 10.0f,
                           10.0f);
  EXPECT_GT(std::abs(out[2] - 0.5f), 0.0005f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], out2[i]);
  k.SmoothEdgeAwareJoint32(flat.data() + 9, noisy.data() + 9, flat.data() + 9, out, out2, 6, 8, 10.0f, 10.0f, 10.0f);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(out[i], 0.5f, 0.004f);
    EXPECT_FLOAT_EQ(out2[i], 0.4f);
  }
}

TEST(SmoothKernels, ThreeTaps) {
  const std::vector<float> v = Rows([](int r, int c) { return float(r * 8 + c); });
  float row[6], col[6];
  gWZRawKernelTable.SmoothRows3Tap32(v.data() + 9, row, 6, 0.25f);
  gWZRawKernelTable.SmoothColumns3Tap32(v.data() + 9, col, 6, 8, 0.25f);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(row[i], (v[8 + i] + 2 * v[9 + i] + v[10 + i]) / 4);
    EXPECT_FLOAT_EQ(col[i], (v[1 + i] + 2 * v[9 + i] + v[17 + i]) / 4);
  }
}
