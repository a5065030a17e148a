#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace grid_and_bytes_test {

namespace {
void Op(uint32_t code, float* px, uint32_t count, uint32_t stride, const void* params) {
  ZelvOpNode node{nullptr, code, params};
  ZelvApplyFloatOp(px, count, stride, &node);
}
}  // namespace

TEST(GridTable, CellsStayInsideTheGridForAnyInput) {
  // A 17-point ramp along every input, ending exactly at the guard page.
  const unsigned g = 17;
  GuardedBuffer grid(g * g * g * 2 * 2);
  uint16_t* e = grid.as<uint16_t>();
  for (unsigned i = 0; i < g * g * g; ++i) {
    e[2 * i] = uint16_t((i / (g * g)) * 4096 > 65535 ? 65535 : (i / (g * g)) * 4096);
    e[2 * i + 1] = 65535;
  }
  ZelvGridParams gp;
  gp.inputSpace = ZelvFourCC("RGB ");
  gp.inputs = 3;
  gp.outputs = 2;
  gp.points[0] = gp.points[1] = gp.points[2] = g;
  gp.grid16 = e;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  float px[6 * 4] = {1.0f,  0,      0, 9, 1.25f, 0,   0,    9, nan,  0,    0,    9,
                     1e30f, -1e30f, 0, 9, -inf,  inf, 0.5f, 9, 0.5f, 0.5f, 0.5f, 9};
  Op(18, px, 6, 4, &gp);
  EXPECT_EQ(px[0], 1.0f);  // x = 1: last grid point, 16 * 4096 = 65535 capped
  EXPECT_EQ(px[1], 1.0f);  // all 65535 gives exactly 1
  EXPECT_GT(px[4], 1.0f);  // 1.25 extrapolates from the last cell
  EXPECT_EQ(px[3], 9.0f);  // channels past nin and nout keep their values
  EXPECT_EQ(px[8], 0.0f);  // NaN reads as 0
  EXPECT_EQ(px[21], 1.0f);
  // Code 17 clips its inputs to the grid; code 18 (unclipped processing)
  // extrapolates along the last cell.
  float clamped[4] = {1.25f, 0, 0, 0};
  Op(17, clamped, 1, 4, &gp);
  EXPECT_EQ(clamped[0], 1.0f);
  float extended[4] = {1.25f, 0, 0, 0};
  Op(18, extended, 1, 4, &gp);
  EXPECT_GT(extended[0], 1.0f);
  // Trilinear and tetrahedral agree at grid points and on the diagonal.
  ZelvGridParams lab = gp;
  lab.inputSpace = ZelvFourCC("Lab ");
  for (float t : {0.0f, 0.25f, 0.5f, 0.8125f, 1.0f}) {
    float a[4] = {t, t, t, 0}, b[4] = {t, t, t, 0};
    Op(17, a, 1, 4, &gp);
    Op(17, b, 1, 4, &lab);
    EXPECT_FLOAT_EQ(a[0], b[0]) << t;
  }
  // A two-point grid along every input interpolates across the whole range.
  const uint16_t two[8] = {0, 0, 0, 0, 65535, 65535, 65535, 65535};
  ZelvGridParams tp;
  tp.inputs = 3;
  tp.outputs = 1;
  tp.points[0] = tp.points[1] = tp.points[2] = 2;
  tp.grid16 = two;
  float x[4] = {1.0f, 0.0f, 0.0f, 0};
  Op(17, x, 1, 4, &tp);
  EXPECT_EQ(x[0], 1.0f);
}

TEST(ByteKernels, FillCopyComplement) {
  GuardedBuffer buf(67);
  std::memset(buf.data(), 1, 67);
  ZelvFillSlot(0)(buf.data() + 1, 0, 0);
  EXPECT_EQ(buf.data()[1], 1);
  ZelvFillSlot(0)(buf.data() + 1, 66, 0x1FF);
  for (int i = 1; i < 67; ++i) ASSERT_EQ(buf.data()[i], 0xFF);
  std::vector<uint8_t> src(80), a(80), b(80);
  for (int i = 0; i < 80; ++i) src[i] = uint8_t(i * 13);
  ZelvCopySlot(2)(src.data() + 1, a.data() + 2, 70);
  ZelvCopySlot(2)(src.data() + 1, b.data() + 1, 70);
  EXPECT_EQ(std::memcmp(a.data() + 2, b.data() + 1, 70), 0);
  ZelvCopySlot(2)(src.data(), src.data(), 80);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(src[i], uint8_t(~uint8_t(i * 13)));
  ZelvCopySlot(1)(src.data(), a.data(), 80);
  EXPECT_EQ(std::memcmp(src.data(), a.data(), 80), 0);
}

}  // namespace grid_and_bytes_test
