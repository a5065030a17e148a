#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"

// One pixel (a, b, c) per form through the fixed-point matrix: identity
// keeps values, forms 1 and 2 move the bias of planes 1 and 2, results
// saturate.
TEST(ColorMatrixKernel, FixedPointForms) {
  const int32_t identity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  const int32_t doubling[9] = {32768, 0, 0, 0, 16384, 0, 0, 0, 16384};
  struct Case {
    const int32_t* k;
    uint32_t form;
    int16_t in[3];
    int16_t out[3];
  };
  const Case cases[] = {
      {identity, 0, {-32768, 0, 32767}, {-32768, 0, 32767}},
      {identity, 1, {-32768, 0, 100}, {-32768, 32767, 32767}},  // plain out: 32768 + s saturates
      {identity, 1, {5, -32768, -32700}, {5, 0, 68}},
      {identity, 2, {5, 0, 68}, {5, -32768, -32700}},
      {doubling, 0, {0, 1, 2}, {32767, 1, 2}},  // 2 x 32768 saturates
      {doubling, 0, {-16384, 1, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    int16_t p[3] = {c.in[0], c.in[1], c.in[2]};
    gWZRawKernelTable.ApplyColorMatrixS16(&p[0], &p[1], &p[2], 1, 1, 1, c.k, 14, c.form);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], c.out[i]) << (&c - cases) << " plane " << i;
  }

  // Rounding: a third of 65535 at shift 14 rounds half up.
  const int32_t third[9] = {5461, 5461, 5462, 0, 16384, 0, 0, 0, 16384};
  std::vector<int16_t> a = {32767, 32767}, b = {32767, -32768}, c = {32767, -32768};
  gWZRawKernelTable.ApplyColorMatrixS16(a.data(), b.data(), c.data(), 1, 2, 2, third, 14, 0);
  EXPECT_EQ(a[0], 32767);
  EXPECT_EQ(a[1], int16_t(((5461 * 65535 + 8192) >> 14) - 32768));
}

TEST(ColorMatrixKernel, FloatPinsEachResult) {
  const float m[9] = {2, 0, 0, -1, 0, 0, 0.25f, 0.25f, 0.5f};
  std::vector<float> r = {0.25f, 0.75f, 0.5f}, g = {0.5f, 0.5f, 0.0f}, b = {1.0f, 0.0f, 0.5f};
  gWZRawKernelTable.ApplyColorMatrix32(r.data(), g.data(), b.data(), 1, 3, 3, m);
  EXPECT_EQ(r, (std::vector<float>{0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(g, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(b, (std::vector<float>{0.6875f, 0.3125f, 0.375f}));
}
