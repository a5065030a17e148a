// The hue/saturation map kernels (slots 137 and 138): the SSE2 forms against
// the references through the kernel harness, in place on three planes, for
// maps of many shapes, with and without the value encoding; what a map
// means for a pixel (identity, grey, hue wrap, saturation limit); and a map
// with a single saturation division reading only its own entries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_memory.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_hue_sat_map_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace hue_sat_map_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

struct Map {
  uint32_t hues, sats, vals;
  std::vector<float> table;
};

// Entries of random hue shifts (up to a sextant either way), saturation
// scales 0..2 and value scales 0.5..1.5; the last hue row repeats the first.
Map RandomMap(uint32_t hues, uint32_t sats, uint32_t vals, std::mt19937& rng) {
  Map m{hues, sats, vals, std::vector<float>(size_t(hues + 1) * sats * vals * 4)};
  const size_t row = size_t(sats) * 4;
  for (uint32_t v = 0; v < vals; ++v)
    for (uint32_t h = 0; h <= hues; ++h) {
      float* e = m.table.data() + (size_t(v) * (hues + 1) + h) * row;
      if (h == hues) {
        std::copy(e - size_t(hues) * row, e - size_t(hues) * row + row, e);
        continue;
      }
      for (uint32_t s = 0; s < sats; ++s, e += 4) {
        e[0] = kestrin_test::UniformFloat(rng, -1.0f, 1.0f);
        e[1] = kestrin_test::UniformFloat(rng, 0.0f, 2.0f);
        e[2] = kestrin_test::UniformFloat(rng, 0.5f, 1.5f);
        e[3] = 0.0f;
      }
    }
  return m;
}

struct Tables {
  Tables() {
    const dng_function_GammaEncode_sRGB gamma;
    encode.Initialize(gDefaultDNGAllocator, gamma);
    decode.Initialize(gDefaultDNGAllocator, dng_1d_inverse(gamma));
  }
  dng_1d_table encode, decode;
};

// The map shapes the profiles carry, the smallest ones and odd ones.
struct Shape {
  uint32_t hues, sats, vals;
  bool encoded;
};
constexpr Shape kShapes[] = {{1, 2, 1, false},  {6, 6, 1, false}, {90, 30, 1, false}, {2, 2, 2, false},
                             {36, 8, 5, false}, {36, 8, 5, true}, {6, 3, 16, true}};

TEST(HueSatMapKernelsSSE2, EveryShapePassesTheHarness) {
  const Tables tables;
  for (const Shape& shape : kShapes)
    for (bool specials : {false, true}) {
      SCOPED_TRACE(testing::Message() << shape.hues << " x " << shape.sats << " x " << shape.vals
                                      << (shape.encoded ? " encoded" : "") << (specials ? ", special values" : ""));
      for (const KernelCase& c : kestrin_test::KernelCases(4)) {
        SCOPED_TRACE(kestrin_test::Describe(c));
        std::mt19937 rng(c.seed);
        const Map map = RandomMap(shape.hues, shape.sats, shape.vals, rng);
        std::vector<std::unique_ptr<Plane>> before, want, got;
        // Grey and fully saturated pixels now and then.
        const bool flat = c.seed % 4 == 0;
        for (int i = 0; i < 3; ++i) {
          before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
          before.back()->Fill([&] {
            return flat && rng() % 2 ? float(rng() % 2) * 0.5f
                                     : kestrin_test::RandomFloat(rng, 0.0f, 1.0f, specials ? 0.1 : 0.0);
          });
          want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
          got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
          want.back()->CopyFrom(*before.back());
          got.back()->CopyFrom(*before.back());
        }
        const dng_1d_table* encode = shape.encoded ? &tables.encode : nullptr;
        const dng_1d_table* decode = shape.encoded ? &tables.decode : nullptr;
        const float value = c.seed % 3 == 0 ? 1.25f : 1.0f;
        const kestrin_test::MxcsrWatch watch;
        for (uint32_t r = 0; r < c.rows; ++r) {
          float *w[3], *g[3];
          for (int i = 0; i < 3; ++i) {
            w[i] = &want[i]->At(r, 0);
            g[i] = &got[i]->At(r, 0);
          }
          if (shape.vals == 1) {
            RefApplyHueSatMap32(w[0], w[1], w[2], c.cols, map.table.data(), map.hues, map.sats);
            ApplyHueSatMap32_SSE2(g[0], g[1], g[2], c.cols, map.table.data(), map.hues, map.sats);
          } else {
            RefApplyHueSatMap3D32(w[0], w[1], w[2], c.cols, map.table.data(), map.hues, map.sats, map.vals, encode,
                                  decode, value);
            ApplyHueSatMap3D32_SSE2(g[0], g[1], g[2], c.cols, map.table.data(), map.hues, map.sats, map.vals, encode,
                                    decode, value);
          }
        }
        EXPECT_TRUE(watch.Unchanged());
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[i], *before[i]));
          if (specials) continue;
          EXPECT_TRUE(kestrin_test::ExpectArea<float>(*got[i], [&](uint32_t r, uint32_t col, float v) {
            return std::fabs(v - want[i]->At(r, int32_t(col))) <= 1e-6f;
          }));
        }
        if (HasFailure()) return;
      }
    }
}

// A 2 x 2 map of one entry everywhere.
std::vector<float> UniformMap(uint32_t hues, uint32_t sats, uint32_t vals, float shift, float sat, float val) {
  std::vector<float> t(size_t(hues + 1) * sats * vals * 4);
  for (size_t i = 0; i < t.size(); i += 4) {
    t[i] = shift;
    t[i + 1] = sat;
    t[i + 2] = val;
  }
  return t;
}

TEST(HueSatMapKernelsSSE2, MapsActOnHueSaturationAndValue) {
  struct Case {
    const char* what;
    float shift, sat;
    float in[3], out[3];
  };
  const Case cases[] = {
      {"identity", 0.0f, 1.0f, {0.8f, 0.3f, 0.1f}, {0.8f, 0.3f, 0.1f}},
      {"grey under a hue shift", 2.5f, 1.0f, {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}},
      {"past 6 wraps to red", 0.5f, 1.0f, {1.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f}},
      {"below 0 wraps to magenta", -1.0f, 1.0f, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}},
      {"saturation 2 on 0.7 gives 1", 0.0f, 2.0f, {1.0f, 0.3f, 0.3f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t vals : {1u, 3u}) {
      const std::vector<float> map = UniformMap(6, 4, vals, c.shift, c.sat, 1.0f);
      float r[8], g[8], b[8];  // eight pixels: the vector blocks and no tail
      for (int i = 0; i < 8; ++i) {
        r[i] = c.in[0];
        g[i] = c.in[1];
        b[i] = c.in[2];
      }
      if (vals == 1)
        ApplyHueSatMap32_SSE2(r, g, b, 8, map.data(), 6, 4);
      else
        ApplyHueSatMap3D32_SSE2(r, g, b, 8, map.data(), 6, 4, vals, nullptr, nullptr, 1.0f);
      for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(r[i], c.out[0], 1e-6f) << i;
        EXPECT_NEAR(g[i], c.out[1], 1e-6f) << i;
        EXPECT_NEAR(b[i], c.out[2], 1e-6f) << i;
      }
    }
  }
}

TEST(HueSatMapKernels, OneSaturationDivisionReadsOnlyItsEntries) {
  // Two hues, one saturation column, two value planes, exactly sized (the
  // address sanitizer sees a read past the end); every entry scales the
  // value by one half. Both forms, the vector blocks and the tail.
  constexpr uint32_t kHues = 2, kSats = 1, kVals = 2;
  const std::vector<float> table = UniformMap(kHues, kSats, kVals, 0.0f, 1.0f, 0.5f);
  using Fn2 = void (*)(float*, float*, float*, uint32_t, const float*, uint32_t, uint32_t);
  using Fn3 = void (*)(float*, float*, float*, uint32_t, const float*, uint32_t, uint32_t, uint32_t,
                       const dng_1d_table*, const dng_1d_table*, float);
  const std::pair<Fn2, Fn3> forms[] = {{RefApplyHueSatMap32, RefApplyHueSatMap3D32},
                                       {ApplyHueSatMap32_SSE2, ApplyHueSatMap3D32_SSE2}};
  for (const auto& [two, three] : forms) {
    float r[5] = {0.8f, 0.2f, 1.0f, 0.6f, 1.0f}, g[5] = {0.4f, 0.2f, 0.0f, 0.6f, 0.0f},
          b[5] = {0.2f, 0.2f, 1.0f, 0.6f, 1.0f};
    two(r, g, b, 5, table.data(), kHues, kSats);
    EXPECT_FLOAT_EQ(r[0], 0.4f);
    EXPECT_FLOAT_EQ(g[1], 0.1f);
    EXPECT_FLOAT_EQ(b[2], 0.5f);
    EXPECT_FLOAT_EQ(b[4], 0.5f);
    three(r, g, b, 5, table.data(), kHues, kSats, kVals, nullptr, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(r[0], 0.2f);
    EXPECT_FLOAT_EQ(g[1], 0.05f);
    EXPECT_FLOAT_EQ(b[2], 0.25f);
    EXPECT_FLOAT_EQ(b[4], 0.25f);
  }
}

}  // namespace

}  // namespace hue_sat_map_kernels_sse2_test
