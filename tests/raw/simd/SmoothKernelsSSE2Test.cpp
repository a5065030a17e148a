// The SSE2 edge-preserving means and three-tap smoothers (slots 120 to 123,
// 131 and 132) against their references through the kernel harness, to
// single-precision rounding; only the output rows change, and the cases
// their users rely on: flat areas, edges and ramps kept, the [1 2 1] / 4
// filter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "raw/kernels/wz_smooth_kernels.h"
#include "raw/simd/wz_smooth_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace smooth_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

// One call per output row: sources are planes of rows + 2 m by cols + 2 m
// (m the context, 1 or 2) whose inner area lines up with the outputs, so
// every neighbour is readable.
// call(sources at the row, outputs at the row, count, row step) runs one
// form; the outputs of both forms must agree to `tolerance` (absolute, for
// inputs in -0.25..1.25). With `specials` the inputs also take the formats'
// corner values, and only the rows' bounds are checked.
using RowCall = std::function<void(const float* const*, float* const*, uint32_t, int32_t)>;
void RunHarness(uint32_t sources, uint32_t outputs, const RowCall& ref, const RowCall& sse, float tolerance,
                bool specials, uint32_t context = 1) {
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    std::vector<std::unique_ptr<Plane>> src, before, want, got;
    for (uint32_t i = 0; i < sources; ++i) {
      src.push_back(std::make_unique<Plane>(c.rows + 2 * context, c.cols + 2 * context, c.phase, c.pageEnd));
      // Flat stretches now and then, so that many weights are exactly 1.
      const bool flat = c.seed % 5 == 0;
      src.back()->Fill([&] {
        return flat && rng() % 2 ? 0.5f : kestrin_test::RandomFloat(rng, -0.25f, 1.25f, specials ? 0.1 : 0.0);
      });
    }
    for (uint32_t i = 0; i < outputs; ++i) {
      before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      before.back()->Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
      want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
      got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      want.back()->CopyFrom(*before.back());
      got.back()->CopyFrom(*before.back());
    }
    const kestrin_test::MxcsrWatch watch;
    for (uint32_t r = 0; r < c.rows; ++r) {
      const float* s[3];
      float *w[2], *g[2];
      for (uint32_t i = 0; i < sources; ++i) s[i] = &src[i]->At(r + context, int32_t(context));
      for (uint32_t i = 0; i < outputs; ++i) {
        w[i] = &want[i]->At(r, 0);
        g[i] = &got[i]->At(r, 0);
      }
      ref(s, w, c.cols, src[0]->RowStep());
      sse(s, g, c.cols, src[0]->RowStep());
    }
    EXPECT_TRUE(watch.Unchanged());
    for (uint32_t i = 0; i < outputs; ++i) {
      EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
      if (specials) continue;
      EXPECT_TRUE(kestrin_test::ExpectArea<float>(*got[i], [&](uint32_t r, uint32_t col, float v) {
        return std::fabs(v - want[i]->At(r, int32_t(col))) <= tolerance;
      }));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Scales from none (every neighbour weighs 1) to sharp (most weigh 0).
constexpr float kScales[] = {0.0f, 1.0f, 3.0f, 40.0f};

TEST(SmoothKernelsSSE2, JointMeanPassesTheHarness) {
  for (bool specials : {false, true})
    for (float scale : kScales) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << (specials ? ", special values" : ""));
      const auto run = [scale](auto fn) {
        return [scale, fn](const float* const* s, float* const* o, uint32_t n, int32_t step) {
          fn(s[0], s[1], s[2], o[0], o[1], n, step, scale, 2.0f * scale, 0.5f);
        };
      };
      RunHarness(3, 2, run(RefSmoothEdgeAwareJoint32), run(SmoothEdgeAwareJoint32_SSE2), 2e-6f, specials);
    }
}

TEST(SmoothKernelsSSE2, MeanPassesTheHarness) {
  for (bool specials : {false, true})
    for (float scale : kScales)
      for (float amount : {1.0f, 0.3f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", amount " << amount);
        const auto run = [=](auto fn) {
          return [=](const float* const* s, float* const* o, uint32_t n, int32_t step) {
            fn(s[0], o[0], n, step, scale, amount);
          };
        };
        RunHarness(1, 1, run(RefSmoothEdgeAware32), run(SmoothEdgeAware32_SSE2), 2e-6f, specials);
      }
}

TEST(SmoothKernelsSSE2, CheckerMeanPassesTheHarness) {
  // Both starting states, and a phase whose low byte is clear though the
  // word is not.
  for (uint32_t phase : {0u, 1u, 0x100u})
    for (float scale : kScales) {
      SCOPED_TRACE(testing::Message() << "phase " << phase << ", scale " << scale);
      const auto run = [=](auto fn) {
        return [=](const float* const* s, float* const* o, uint32_t n, int32_t step) {
          fn(s[0], o[0], n, step, scale, 0.8f, phase);
        };
      };
      RunHarness(1, 1, run(RefSmoothEdgeAwareChecker32), run(SmoothEdgeAwareChecker32_SSE2), 3e-6f, false, 2);
      RunHarness(1, 1, run(RefSmoothEdgeAwareChecker32), run(SmoothEdgeAwareChecker32_SSE2), 0.0f, true, 2);
    }
}

TEST(SmoothKernelsSSE2, SlopeCorrectedMeanPassesTheHarness) {
  for (bool specials : {false, true})
    for (float scale : kScales)
      for (float amount : {1.0f, 0.3f, -0.5f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", amount " << amount);
        const auto run = [=](auto fn) {
          return [=](const float* const* s, float* const* o, uint32_t n, int32_t step) {
            fn(s[0], o[0], n, step, scale, amount);
          };
        };
        RunHarness(1, 1, run(RefSmoothEdgeAwareDiagonal32), run(SmoothEdgeAwareDiagonal32_SSE2), 3e-6f, specials);
      }
}

TEST(SmoothKernelsSSE2, ThreeTapSmoothersPassTheHarness) {
  for (bool specials : {false, true})
    for (float weight : {0.0f, 0.25f, 0.1f, -0.3f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "weight " << weight);
      RunHarness(
          1, 1,
          [=](const float* const* s, float* const* o, uint32_t n, int32_t) {
            RefSmoothRows3Tap32(s[0], o[0], n, weight);
          },
          [=](const float* const* s, float* const* o, uint32_t n, int32_t) {
            SmoothRows3Tap32_SSE2(s[0], o[0], n, weight);
          },
          1e-6f, specials);
      RunHarness(
          1, 1,
          [=](const float* const* s, float* const* o, uint32_t n, int32_t step) {
            RefSmoothColumns3Tap32(s[0], o[0], n, step, weight);
          },
          [=](const float* const* s, float* const* o, uint32_t n, int32_t step) {
            SmoothColumns3Tap32_SSE2(s[0], o[0], n, step, weight);
          },
          1e-6f, specials);
    }
}

// A 5 x 21 window; outputs for its middle row's inner 19 samples.
struct Window {
  static constexpr int kRows = 5, kCols = 21, kStep = kCols;
  float v[kRows * kCols];
  float* Centre() { return v + 2 * kStep + 1; }
};

TEST(SmoothKernelsSSE2, FlatEdgesAndRampsAreKept) {
  constexpr uint32_t kCount = 19;
  Window flat, step, ramp;
  for (int r = 0; r < Window::kRows; ++r)
    for (int c = 0; c < Window::kCols; ++c) {
      flat.v[r * Window::kStep + c] = 0.375f;
      step.v[r * Window::kStep + c] = c < 10 ? 0.2f : 0.8f;  // 0.6 > 1 / scale 3
      ramp.v[r * Window::kStep + c] = 0.1f + 0.02f * float(c) - 0.03f * float(r);
    }
  float p[kCount], q[kCount];
  // Flat: every mean gives the value back.
  SmoothEdgeAware32_SSE2(flat.Centre(), p, kCount, Window::kStep, 3, 1);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(p[i], 0.375f) << i;
  SmoothEdgeAwareChecker32_SSE2(flat.Centre() + 1, p, kCount - 2, Window::kStep, 3, 1, 1);
  for (uint32_t i = 0; i + 2 < kCount; ++i) EXPECT_FLOAT_EQ(p[i], 0.375f) << i;
  SmoothEdgeAwareJoint32_SSE2(flat.Centre(), flat.Centre(), flat.Centre(), p, q, kCount, Window::kStep, 3, 3, 3);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(p[i], 0.375f) << i;
  SmoothEdgeAwareDiagonal32_SSE2(flat.Centre(), p, kCount, Window::kStep, 3, 1);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(p[i], 0.375f) << i;
  // A step higher than 1 / scale: the samples across it take no part.
  SmoothEdgeAware32_SSE2(step.Centre(), p, kCount, Window::kStep, 3, 1);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(p[i], i + 1 < 10 ? 0.2f : 0.8f) << i;
  SmoothEdgeAwareJoint32_SSE2(step.Centre(), step.Centre(), step.Centre(), p, q, kCount, Window::kStep, 3, 3, 3);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(p[i], i + 1 < 10 ? 0.2f : 0.8f) << i;
  // A ramp: every slope-corrected neighbour equals the centre.
  SmoothEdgeAwareDiagonal32_SSE2(ramp.Centre(), p, kCount, Window::kStep, 40, 1);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_NEAR(p[i], ramp.Centre()[i], 1e-6f) << i;
  // The alternating neighbourhoods take the slope out too, in both states.
  for (uint32_t phase : {0u, 1u}) {
    const float* centre = ramp.Centre() + 1;  // two samples of context each way
    SmoothEdgeAwareChecker32_SSE2(centre, p, kCount - 2, Window::kStep, 40, 1, phase);
    for (uint32_t i = 0; i + 2 < kCount; ++i) EXPECT_NEAR(p[i], centre[i], 1e-6f) << i;
  }
  // Weight 0.25 is [1 2 1] / 4 along the row and down the column.
  SmoothRows3Tap32_SSE2(ramp.Centre(), p, kCount, 0.25f);
  SmoothColumns3Tap32_SSE2(step.Centre(), q, kCount, Window::kStep, 0.25f);
  for (uint32_t i = 0; i < kCount; ++i) {
    const float* s = ramp.Centre() + i;
    EXPECT_NEAR(p[i], (s[-1] + 2 * s[0] + s[1]) / 4, 1e-7f) << i;
    EXPECT_FLOAT_EQ(q[i], step.Centre()[i]) << i;
  }
  float spike[kCount + 2] = {};
  spike[8] = 4.0f;
  SmoothRows3Tap32_SSE2(spike + 1, p, kCount, 0.25f);
  EXPECT_EQ(p[6], 1.0f);
  EXPECT_EQ(p[7], 2.0f);
  EXPECT_EQ(p[8], 1.0f);
  EXPECT_EQ(p[9], 0.0f);
}

TEST(SmoothKernelsSSE2, CheckerNeighbourhoodsAlternateFromThePhase) {
  // One bright sample a row above sample 5: only the near neighbourhood (the
  // diagonals) reaches it, so only samples 4 and 6 change, and only when
  // they take the near neighbourhood, which even samples do when the phase's
  // low byte is set. With every weight 1 (scale 0) each becomes 1 / 9.
  constexpr uint32_t kCount = 12;
  for (uint32_t phase : {0u, 1u, 0x100u})
    for (bool sse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "phase " << phase << (sse ? ", SSE2" : ", reference"));
      Window w{};
      float* centre = w.Centre() + 1;
      centre[5 - Window::kStep] = 1.0f;
      float out[kCount];
      (sse ? SmoothEdgeAwareChecker32_SSE2 : RefSmoothEdgeAwareChecker32)(centre, out, kCount, Window::kStep, 0.0f,
                                                                          1.0f, phase);
      const bool near = (phase & 0xFF) != 0;
      for (uint32_t i = 0; i < kCount; ++i)
        EXPECT_NEAR(out[i], near && (i == 4 || i == 6) ? 1.0f / 9.0f : 0.0f, 1e-7f) << i;
    }
}

}  // namespace

}  // namespace smooth_kernels_sse2_test
