// The SSE2 hue-range kernels (slots 97 to 101) against their references
// through the kernel harness: every sample of nominal colour data within
// the slot's bound of the reference, nothing written outside the area, the
// SSE register as found; and the conversions' fixed points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_hue_kernels.h"
#include "raw/simd/wz_hue_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace hue_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

constexpr uint32_t kSize = 72;

// Per-hue tables as the stage keeps them: a hue that wanders about the
// identity, saturation and luminance amounts of both signs.
struct Tables {
  Tables() {
    for (uint32_t i = 0; i < kSize + 2; ++i) {
      a[i] = std::clamp(6.0f * float(i) / kSize + 0.2f * std::sin(float(i)), 0.0f, 5.999f);
      b[i] = 0.8f * std::sin(0.3f * float(i));
      c[i] = 0.9f * std::cos(0.2f * float(i));
    }
  }
  float a[kSize + 2], b[kSize + 2], c[kSize + 2];
};
const Tables kTables;

// A colour's hue-range form by the reference.
void HueForm(std::mt19937& rng, float* v) {
  float rgb[3];
  for (float& x : rgb) x = kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.03);
  if (rng() % 8 == 0) rgb[1] = rgb[0];
  if (rng() % 16 == 0) rgb[2] = rgb[0] = rgb[1];
  RefConvertRGBToHueRange32(&rgb[0], &rgb[1], &rgb[2], &v[0], &v[1], &v[2], &v[3], 1, 1, 1, 1);
}

struct HueSlot {
  const char* name;
  uint32_t planes;       // of the call, in argument order
  uint32_t firstOutput;  // planes from here on are written
  void (*pixel)(std::mt19937&, float*);
  void (*run)(bool sse, float* const* p, uint32_t rows, uint32_t cols, int32_t step);
  float bound;  // on |got - reference| / max(1, |reference|)
};

constexpr float kEps = 1.1920929e-07f;  // a unit in the last place of 1

const HueSlot kSlots[] = {
    {"ConvertRGBToHueRange32", 7, 3,
     [](std::mt19937& rng, float* v) {
       for (int i = 0; i < 3; ++i) v[i] = kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.05);
       if (rng() % 8 == 0) v[2] = v[1];
       if (rng() % 16 == 0) v[0] = v[1] = v[2];
     },
     [](bool sse, float* const* p, uint32_t rows, uint32_t cols, int32_t s) {
       (sse ? ConvertRGBToHueRange32_SSE2 : RefConvertRGBToHueRange32)(p[0], p[1], p[2], p[3], p[4], p[5], p[6], rows,
                                                                       cols, s, s);
     },
     4 * kEps},
    {"ConvertHueRangeToRGB32", 6, 3,
     [](std::mt19937& rng, float* v) {
       const float a = kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.03), b = kestrin_test::RandomFloat(rng, 0, 1, 0);
       v[0] = std::min(a, b);
       v[1] = std::max(a, b);
       // Hues past 6 (to be reduced) and past 18 or NaN (to be held).
       v[2] = rng() % 10 ? kestrin_test::RandomFloat(rng, 0.0f, 6.0f, 0.0)
                         : kestrin_test::RandomFloat(rng, 6.0f, 30.0f, 0.2);
     },
     [](bool sse, float* const* p, uint32_t rows, uint32_t cols, int32_t s) {
       (sse ? ConvertHueRangeToRGB32_SSE2 : RefConvertHueRangeToRGB32)(p[0], p[1], p[2], p[3], p[4], p[5], rows, cols,
                                                                       s, s);
     },
     4 * kEps},
    {"AdjustHueSatLum32", 4, 0, HueForm,
     [](bool sse, float* const* p, uint32_t rows, uint32_t cols, int32_t s) {
       (sse ? AdjustHueSatLum32_SSE2 : RefAdjustHueSatLum32)(p[0], p[1], p[2], p[3], rows, cols, s, kTables.a,
                                                             kTables.b, kTables.c, kSize);
     },
     16 * kEps},
    {"IncreaseSaturation32", 3, 0, HueForm,
     [](bool sse, float* const* p, uint32_t rows, uint32_t cols, int32_t s) {
       (sse ? IncreaseSaturation32_SSE2 : RefIncreaseSaturation32)(p[0], p[1], p[2], rows, cols, s, 0.7f);
     },
     8 * kEps},
    {"DecreaseSaturation32", 2, 0, HueForm,
     [](bool sse, float* const* p, uint32_t rows, uint32_t cols, int32_t s) {
       (sse ? DecreaseSaturation32_SSE2 : RefDecreaseSaturation32)(p[0], p[1], rows, cols, s, -0.6f);
     },
     8 * kEps},
};

// The whole-number hue that slot 97's vector form gives a range below
// 2^-16: no fraction, then the sextant flips.
float WholeHue(float r, float g, float b) {
  const float lo = std::min(g, b), hi = std::max(g, b), second = r < lo ? lo : r;
  float u = 0.0f;
  if (hi > second) u = 2.0f - u;
  if (r < lo) u = 4.0f - u;
  if (g < b) u = 6.0f - u;
  return u;
}

// Finite inputs; for the adjustments, min and max within 0..1 as the stage
// hands them (outside, the curves are steep and the bounds say little).
bool Nominal(const float* v, uint32_t n, bool unit) {
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > 30.0f) return false;
  return !unit || (v[0] >= 0.0f && v[0] <= 1.0f && v[1] >= 0.0f && v[1] <= 1.0f);
}

TEST(HueKernelsSSE2, PassTheHarnessWithinTheirBounds) {
  const kestrin_test::MxcsrWatch mxcsr;
  for (const HueSlot& slot : kSlots) {
    for (const KernelCase& c : kestrin_test::KernelCases(4)) {
      SCOPED_TRACE(std::string(slot.name) + ", " + kestrin_test::Describe(c));
      std::mt19937 rng(c.seed);
      std::vector<std::unique_ptr<Plane>> before, want, got;
      for (uint32_t k = 0; k < slot.planes; ++k) {
        before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
        want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
        got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      }
      // Padding of every plane too, so that a stray write shows.
      for (auto& p : before) p->Fill([&] { return kestrin_test::RandomFloat(rng, 0.0f, 1.0f, 0.0); });
      float v[7];
      for (uint32_t r = 0; r < c.rows; ++r)
        for (uint32_t col = 0; col < c.cols; ++col) {
          slot.pixel(rng, v);
          for (uint32_t k = 0; k < slot.firstOutput + (slot.firstOutput ? 0 : slot.planes); ++k)
            before[k]->At(r, int32_t(col)) = v[k];
        }
      std::vector<float*> w, g;
      for (uint32_t k = 0; k < slot.planes; ++k) {
        want[k]->CopyFrom(*before[k]);
        got[k]->CopyFrom(*before[k]);
        w.push_back(want[k]->Data());
        g.push_back(got[k]->Data());
      }
      slot.run(false, w.data(), c.rows, c.cols, got[0]->RowStep());
      slot.run(true, g.data(), c.rows, c.cols, got[0]->RowStep());
      EXPECT_TRUE(mxcsr.Unchanged());
      const uint32_t inputs = slot.firstOutput ? slot.firstOutput : slot.planes;
      for (uint32_t k = 0; k < slot.planes; ++k) {
        EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[k], *before[k])) << k;
        EXPECT_TRUE(kestrin_test::ExpectArea<float>(
            *got[k],
            [&](uint32_t r, uint32_t col, float x) {
              float in[7];
              for (uint32_t i = 0; i < inputs; ++i) in[i] = before[i]->At(r, int32_t(col));
              if (!Nominal(in, inputs, slot.firstOutput == 0)) return true;
              const float ref = want[k]->At(r, int32_t(col));
              if (std::isnan(ref) && std::isnan(x)) return true;
              const float e = std::fabs(x - ref) / std::max(1.0f, std::fabs(ref));
              const bool hue = slot.firstOutput == 3 && slot.planes == 7 && k == 5;
              // Slot 97's hue of a range below 2^-16 (denormal channels
              // read as zero).
              using kestrin_test::FlushDenormal;
              if (hue && std::fabs(want[6]->At(r, int32_t(col))) < 1.0f / 65536.0f &&
                  (x == WholeHue(in[0], in[1], in[2]) ||
                   x == WholeHue(FlushDenormal(in[0]), FlushDenormal(in[1]), FlushDenormal(in[2]))))
                return true;
              // Hues 0 and 6 are one: a denormal channel read as zero can
              // move a red hue across the seam.
              if (hue && std::fabs(std::fabs(x - ref) - 6.0f) <= slot.bound * 6.0f) return true;
              return e <= slot.bound;
            }))
            << "plane " << k;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Rows of n pixels in aligned storage with room for a shifted start.
struct Rows {
  explicit Rows(uint32_t planes, uint32_t n) : n(n), store(size_t(planes) * (n + 8) + 4) {
    float* base = store.data();
    while (reinterpret_cast<uintptr_t>(base) & 15) ++base;
    for (uint32_t k = 0; k < planes; ++k) p.push_back(base + size_t(k) * (n + 8));
  }
  uint32_t n;
  std::vector<float> store;
  std::vector<float*> p;
};

TEST(HueKernelsSSE2, PrimariesGreyAndTheWayBack) {
  struct Colour {
    float r, g, b, hue;
  };
  const Colour colours[] = {{1, 0, 0, 0},          {1, 1, 0, 1},
                            {0, 1, 0, 2},          {0, 1, 1, 3},
                            {0, 0, 1, 4},          {1, 0, 1, 5},
                            {1, 0.5f, 0, 0.5f},    {0.5f, 0, 1, 4.5f},
                            {0.4f, 0.4f, 0.4f, 0}, {0.2f, 0.9f, 0.3f, 2.0f + 0.1f / 0.7f}};
  const uint32_t n = std::size(colours);
  Rows rgb(3, n), form(4, n), back(3, n);
  for (uint32_t i = 0; i < n; ++i) {
    rgb.p[0][i] = colours[i].r;
    rgb.p[1][i] = colours[i].g;
    rgb.p[2][i] = colours[i].b;
  }
  ConvertRGBToHueRange32_SSE2(rgb.p[0], rgb.p[1], rgb.p[2], form.p[0], form.p[1], form.p[2], form.p[3], 1, n, 0, 0);
  ConvertHueRangeToRGB32_SSE2(form.p[0], form.p[1], form.p[2], back.p[0], back.p[1], back.p[2], 1, n, 0, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const Colour& c = colours[i];
    SCOPED_TRACE(i);
    EXPECT_NEAR(form.p[2][i], c.hue, 4 * kEps);
    EXPECT_EQ(form.p[0][i], std::min({c.r, c.g, c.b}));
    EXPECT_EQ(form.p[1][i], std::max({c.r, c.g, c.b}));
    EXPECT_EQ(form.p[3][i], form.p[1][i] - form.p[0][i]);
    EXPECT_NEAR(back.p[0][i], c.r, 2 * kEps);
    EXPECT_NEAR(back.p[1][i], c.g, 2 * kEps);
    EXPECT_NEAR(back.p[2][i], c.b, 2 * kEps);
  }
  // Planes of other phases than the first take the same code.
  Rows shifted(7, n + 3);
  for (uint32_t k = 0; k < 3; ++k) std::copy(rgb.p[k], rgb.p[k] + n, shifted.p[k] + 1);
  ConvertRGBToHueRange32_SSE2(shifted.p[0] + 1, shifted.p[1] + 1, shifted.p[2] + 1, shifted.p[3] + 3, shifted.p[4] + 2,
                              shifted.p[5], shifted.p[6] + 1, 1, n, 0, 0);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(shifted.p[3][3 + i], form.p[0][i]);
    EXPECT_EQ(shifted.p[4][2 + i], form.p[1][i]);
    EXPECT_EQ(shifted.p[5][i], form.p[2][i]);
    EXPECT_EQ(shifted.p[6][1 + i], form.p[3][i]);
  }
}

TEST(HueKernelsSSE2, HuesPastTheSextantsAreReducedAndHeld) {
  // 6.5 and 12.5 lose 6 (once, twice); 18 and more, negative or NaN hues
  // would leave the sextants and are held to 0..6: both forms alike, every
  // channel between min and max.
  const float hues[] = {6.5f, 12.5f, 18.0f, 25.0f, 1e30f, -3.0f, std::nanf("")};
  const uint32_t n = std::size(hues);
  Rows form(3, n), ref(3, n), sse(3, n);
  for (uint32_t i = 0; i < n; ++i) {
    form.p[0][i] = 0.2f;
    form.p[1][i] = 0.8f;
    form.p[2][i] = hues[i];
  }
  RefConvertHueRangeToRGB32(form.p[0], form.p[1], form.p[2], ref.p[0], ref.p[1], ref.p[2], 1, n, 0, 0);
  ConvertHueRangeToRGB32_SSE2(form.p[0], form.p[1], form.p[2], sse.p[0], sse.p[1], sse.p[2], 1, n, 0, 0);
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(hues[i]);
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(sse.p[k][i], ref.p[k][i], 2 * kEps);
      EXPECT_GE(ref.p[k][i], 0.2f);
      EXPECT_LE(ref.p[k][i], 0.8f);
    }
  }
  for (uint32_t i : {0u, 1u}) {
    EXPECT_EQ(sse.p[0][i], 0.8f);
    EXPECT_NEAR(sse.p[1][i], 0.5f, 2 * kEps);
    EXPECT_EQ(sse.p[2][i], 0.2f);
  }
}

TEST(HueKernelsSSE2, IdentityTablesAndGreyPixelsLeaveThePlanes) {
  float identity[kSize + 2], zero[kSize + 2] = {}, full[kSize + 2];
  for (uint32_t i = 0; i < kSize + 2; ++i) {
    identity[i] = 6.0f * float(i) / kSize;
    full[i] = 1.0f;
  }
  std::mt19937 rng(5);
  const uint32_t n = 23;
  Rows form(4, n);
  for (uint32_t i = 0; i < n; ++i) {
    float v[4];
    HueForm(rng, v);
    // Every third pixel grey, beside coloured ones in its block.
    if (i % 3 == 0) v[0] = v[1], v[3] = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) form.p[k][i] = v[k];
  }
  Rows before(4, n);
  for (uint32_t k = 0; k < 4; ++k) std::copy(form.p[k], form.p[k] + n, before.p[k]);
  AdjustHueSatLum32_SSE2(form.p[0], form.p[1], form.p[2], form.p[3], 1, n, 0, identity, zero, zero, kSize);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(form.p[0][i], before.p[0][i]) << i;
    EXPECT_EQ(form.p[1][i], before.p[1][i]) << i;
    EXPECT_NEAR(form.p[2][i], before.p[2][i], 8 * kEps) << i;
  }
  AdjustHueSatLum32_SSE2(form.p[0], form.p[1], form.p[2], form.p[3], 1, n, 0, full, full, full, kSize);
  IncreaseSaturation32_SSE2(form.p[0], form.p[1], form.p[2], 1, n, 0, 1.0f);
  DecreaseSaturation32_SSE2(form.p[0], form.p[1], 1, n, 0, -1.0f);
  for (uint32_t i = 0; i < n; i += 3) {
    EXPECT_EQ(form.p[0][i], before.p[0][i]) << i;
    EXPECT_EQ(form.p[1][i], before.p[1][i]) << i;
    EXPECT_EQ(form.p[2][i], before.p[2][i]) << i;
  }
}

}  // namespace

}  // namespace hue_kernels_sse2_test
