/*
 * These tests run float pixel operations by numeric code and compare them with values worked out
 * by hand. The early ones apply one operation at a time through a single-node chain, while the
 * StepRunner tests pass linked chains, or none, between an unpack and a pack record. Parameter
 * blocks are built on the stack and handed over by pointer, so they have to outlive the call that
 * uses them. Sources and tables placed in a GuardedBuffer end at an inaccessible page, which turns
 * an overrun into a crash.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

void Op(uint32_t code, float* px, uint32_t count, uint32_t stride, const void* params) {
  ZelvOpNode node;
  node.code = code;
  node.params = params;
  ZelvApplyFloatOp(px, count, stride, &node);
}

// A K-step table with its guard entries; `t()` points at T[0].
struct Table {
  // Holds steps + 1 samples plus one guard at each end, so 2048 steps take 2051 floats: T[0] is
  // v[1], T[2048] is v[2049], and the guards v[0] and v[2050] repeat their neighbours.
  std::vector<float> v;
  explicit Table(uint32_t steps, float (*f)(float)) : v(steps + 3) {
    for (uint32_t i = 0; i <= steps; ++i) v[i + 1] = f(float(i) / float(steps));
    v[0] = v[1];
    v[steps + 2] = v[steps + 1];
  }
  const float* t() const { return v.data() + 1; }
};

}  // namespace

TEST(FloatOps, MatrixForms) {
  ZelvMatrixParams m;
  // Only the diagonal is set; the identity expected below relies on the struct's own defaults for
  // the other coefficients.
  m.m[0] = m.m[4] = m.m[8] = 1.0f;
  float px[4] = {1.2f, -0.1f, 0.5f, 7.0f};
  Op(1, px, 1, 4, &m);
  EXPECT_EQ(px[0], 1.0f);
  EXPECT_EQ(px[1], 0.0f);
  EXPECT_EQ(px[2], 0.5f);
  EXPECT_EQ(px[3], 7.0f);
  float q[4] = {1.2f, -0.1f, 0.5f, 7.0f};
  // The same matrix under code 8 keeps 1.2 and -0.1, where code 1 clipped them to 1 and 0.
  Op(8, q, 1, 4, &m);
  EXPECT_EQ(q[0], 1.2f);
  EXPECT_EQ(q[1], -0.1f);
  float o[4] = {0.0f, 0.7f, 0.0f, 0.0f};
  Op(6, o, 1, 4, nullptr);
  EXPECT_EQ(o[0], 1.0f);
  EXPECT_EQ(o[1], 0.0f);
  EXPECT_EQ(o[2], 1.0f);
  float neg[4] = {0.0f, -0.5f, 0.0f, 0.0f};
  Op(6, neg, 1, 4, nullptr);
  EXPECT_LT(neg[0], 0.0f);
  float x[4] = {2.0f, 0.5f, 0.5f, 0.0f};
  Op(7, x, 1, 4, nullptr);
  EXPECT_EQ(x[1], 1.25f);
  float r[4] = {0.3f, 9, 9, 9};
  ZelvReplicateParams rep{4};
  Op(22, r, 1, 4, &rep);
  for (float v : r) EXPECT_EQ(v, 0.3f);
  float same[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // Codes 21 and 99 must leave the pixel as it is, even with null parameters.
  Op(21, same, 1, 4, nullptr);
  Op(99, same, 1, 4, nullptr);
  EXPECT_EQ(same[2], 0.75f);
}

TEST(FloatOps, CurvesTakeTheirBranchesAndNeverIndexOutside) {
  Table sq(2048, [](float x) { return x * x; });
  ZelvParametricCurve gamma{2.2f, 0, 0, 0, 0, 0, 0, 0};
  ZelvCurveParams c;
  c.table = sq.t();
  c.curve = &gamma;
  float px[4] = {-0.5f, 0, 0, 0};
  Op(10, px, 1, 4, &c);
  // The table holds x * x, so -0.25 is the mirrored table value; the 2.2 curve would give about
  // -0.218.
  EXPECT_FLOAT_EQ(px[0], -0.25f);
  ZelvParametricCurve cube{3.0f, 0, 0, 0, 0, 0, 0, 0};
  c.curve = &cube;
  px[0] = 0.5f;
  Op(10, px, 1, 4, &c);
  // Here the curve itself is evaluated: 0.5 cubed is 0.125, while the table would give 0.25.
  EXPECT_FLOAT_EQ(px[0], 0.125f);
  // Toe: x exactly d takes the power branch.
  ZelvParametricCurve toe{2.0f, 1.0f, 0.0f, 10.0f, 0.25f, 0.0f, 0.0f, 0.0f};
  c.curve = &toe;
  px[0] = 0.25f;
  Op(13, px, 1, 4, &c);
  // The linear side has slope 10 and would give 2.5, so 0.0625 tells the branches apart.
  EXPECT_FLOAT_EQ(px[0], 0.0625f);
  // Tail: v exactly N takes the table branch.
  ZelvCurveTail tail{1.0f, 0.0f, 5.0f, 0.0f};
  c.tail = &tail;
  // Counted in table steps: 0.5 * 2048 is exactly 1024 and still reads 0.25, while 0.75 * 2048 =
  // 1536 lies beyond and gets the tail's 5.
  c.threshold = 1024;
  px[0] = 0.5f;
  Op(14, px, 1, 4, &c);
  EXPECT_FLOAT_EQ(px[0], 0.25f);
  px[0] = 0.75f;
  Op(14, px, 1, 4, &c);
  EXPECT_FLOAT_EQ(px[0], 5.0f);
  // NaN and huge inputs stay inside the table (guard pages catch a stray read).
  GuardedBuffer guarded((2048 + 3) * 4);
  std::copy(sq.v.begin(), sq.v.end(), guarded.as<float>());
  c.table = guarded.as<float>() + 1;
  const float inf = std::numeric_limits<float>::infinity();
  float wild[4 * 4] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 1e30f, 0, 0, 0, -1e30f, 0, 0, 0, inf, 0, 0, 0};
  Op(9, wild, 4, 4, &c);
  EXPECT_EQ(wild[0], 0.0f);
  EXPECT_EQ(wild[4], 1.0f);
  EXPECT_EQ(wild[8], 0.0f);
  EXPECT_EQ(wild[12], 1.0f);
  c.steps = 2048;
  float wild2[4] = {1e30f, 0, 0, 0};
  Op(15, wild2, 1, 4, &c);
  EXPECT_EQ(wild2[0], 1.0f);
}

TEST(FloatOps, SegmentedCurveUsesTheSegmentEndingAtABreakpoint) {
  const float lin[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // type 0: x
  const float dbl[4] = {1.0f, 2.0f, 0.0f, 0.0f};  // type 0: 2x
  const float bp[1] = {0.5f};
  ZelvCurveSegment segs[2];
  segs[0].kind = segs[1].kind = ZelvFourCC("parf");
  segs[0].params = lin;
  segs[1].params = dbl;
  ZelvSegmentedCurveParams p{0, 2, bp, segs};
  float px[8] = {0.5f, 0, 0, 0, 0.75f, 0, 0, 0};
  Op(20, px, 2, 4, &p);
  // The second segment would give 1.0 here.
  EXPECT_EQ(px[0], 0.5f);
  EXPECT_EQ(px[4], 1.5f);
}

TEST(FloatOps, RunsMergeAndExpandExactly) {
  std::vector<float> chunk(300 * 4, 0.25f);
  std::vector<uint8_t> runs(300);
  EXPECT_EQ(ZelvCompressRuns(chunk.data(), runs.data(), 300, 4), 2u);
  // A run byte stores its length minus one, so 255 and 43 stand for 256 + 44 = 300 pixels.
  EXPECT_EQ(runs[0], 255);
  EXPECT_EQ(runs[1], 43);
  ZelvExpandRuns(chunk.data(), runs.data(), 2, 300, 4);
  for (float v : chunk) ASSERT_EQ(v, 0.25f);
  float signs[8] = {0.0f, 0, 0, 0, -0.0f, 0, 0, 0};
  // Zeros of opposite sign compare equal as floats but must not merge, or the sign would be lost.
  EXPECT_EQ(ZelvCompressRuns(signs, runs.data(), 2, 4), 2u);
  // With stride 8 equal pixels are not merged: ten pixels give ten runs.
  EXPECT_EQ(ZelvCompressRuns(chunk.data(), runs.data(), 10, 8), 10u);
}

TEST(StepRunner, EmptyChainRoundTripsAndChunksRuns) {
  const uint32_t n = 1000;
  GuardedBuffer src(n * 8), dst(n * 8);
  uint16_t* s = src.as<uint16_t>();
  // Values reach 39999, so some exceed the full scale of 32768 and must come back clamped.
  for (uint32_t i = 0; i < n * 4; ++i) s[i] = uint16_t((i * 37) % 40000);
  ZelvUnpackRecord un;
  un.code = 40;
  ZelvPackRecord pk;
  pk.code = 67;
  for (uint8_t compress : {0, 1}) {
    ZelvRunEngineSteps(src.data(), dst.data(), n, 3, 64, 64, &un, nullptr, &pk, compress);
    const uint16_t* d = dst.as<uint16_t>();
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(d[4 * i], 0);
      for (int c = 1; c < 4; ++c) ASSERT_EQ(d[4 * i + c], s[4 * i + c] > 32768 ? 32768 : s[4 * i + c]);
    }
  }
  // A chain of scale and replicate over a run of equal pixels.
  for (uint32_t i = 0; i < n * 4; ++i) s[i] = 16384;
  ZelvMatrixParams m;
  m.factor[0] = 0.5f;
  m.factor[1] = 2.0f;
  m.factor[2] = 1.0f;
  ZelvReplicateParams rep{2};
  ZelvOpNode second{nullptr, 22, &rep};
  // Scaling runs first: 16384 is 0.5, giving 0.25, 1.0 and 0.5. Replicate then copies the first
  // channel over the second, hence 8192, 8192, 16384.
  ZelvOpNode first{&second, 3, &m};
  ZelvRunEngineSteps(src.data(), dst.data(), n, 3, 64, 64, &un, &first, &pk, 1);
  const uint16_t* d = dst.as<uint16_t>();
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(d[4 * i + 1], 8192);
    ASSERT_EQ(d[4 * i + 2], 8192);
    ASSERT_EQ(d[4 * i + 3], 16384);
  }
}

TEST(StepRunner, WideChannelCountsUseStride8) {
  const uint32_t n = 700, ch = 6;
  GuardedBuffer src(n * ch * 2), dst(n * ch * 2);
  // Words stop at 32768, so nothing is clamped and the round trip must be byte-exact.
  for (uint32_t i = 0; i < n * ch; ++i) src.as<uint16_t>()[i] = uint16_t(i % 32769);
  ZelvUnpackRecord un;
  un.code = 43;  // 15-bit, 6 channels
  ZelvPackRecord pk;
  pk.code = 70;
  ZelvRunEngineSteps(src.data(), dst.data(), n, ch, 16 * ch, 16 * ch, &un, nullptr, &pk, 1);
  EXPECT_EQ(std::memcmp(src.data(), dst.data(), n * ch * 2), 0);
}
