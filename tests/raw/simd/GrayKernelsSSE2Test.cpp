// The SSE2 camera-to-gray kernels (slots 112 and 113) against their
// references through the kernel harness, bit for bit and only over the area,
// with the gray written over its first input as the stage does; and the
// clipping of the scaled planes and of the sum.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_gray_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<uint16_t>;

// Scales (12-bit, one per scaled plane) and weights (12-bit, one per plane).
struct Factors {
  int32_t scales[3], weights[4];
};
const Factors kFactors[] = {
    {{4096, 4096, 4096}, {1229, 2417, 450, 0}},        // a plain mix
    {{8192, 6000, 5000}, {1500, 1500, 1000, 96}},      // white balance that clips
    {{4096, 4096, 4096}, {-6000, 9000, 1096, 4000}},   // a sum that can fall below 0
    {{32767, 0, 1}, {7680, 7680, 7680, 7680}},         // the vector path's limits
    {{32768, 4096, 4096}, {1000, 1000, 2096, 0}},      // a scale past them: the reference
    {{4096, 4096, 4096}, {16000, 16000, -1000, 500}},  // weights past them: the reference
};

TEST(GrayKernelsSSE2, PassTheHarnessBitForBit) {
  for (const uint32_t planes : {3u, 4u}) {
    for (const KernelCase& c : kestrin_test::KernelCases(2)) {
      const Factors& f = kFactors[c.seed % std::size(kFactors)];
      // Every other case writes the gray over plane 0, as the stage does.
      const bool over = c.seed % 2 == 0;
      SCOPED_TRACE(std::to_string(planes) + " planes, factors " + std::to_string(c.seed % std::size(kFactors)) +
                   (over ? ", over plane 0, " : ", ") + kestrin_test::Describe(c));
      std::mt19937 rng(c.seed);
      std::vector<std::unique_ptr<Plane>> before, want, got;
      for (uint32_t k = 0; k <= planes; ++k) {
        before.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
        before.back()->Fill([&] { return uint16_t(rng() % 5 == 0 ? (rng() % 2 ? 65535 : 0) : rng()); });
        want.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase));
        got.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
        want.back()->CopyFrom(*before.back());
        got.back()->CopyFrom(*before.back());
      }
      const auto run = [&](std::vector<std::unique_ptr<Plane>>& p, bool sse) {
        uint16_t* out = over ? p[0]->Data() : p[planes]->Data();
        const int32_t s = p[0]->RowStep();
        if (planes == 3)
          (sse ? ConvertCameraToGray16_SSE2 : RefConvertCameraToGray16)(p[0]->Data(), p[1]->Data(), p[2]->Data(), out,
                                                                        c.rows, c.cols, s, f.scales, f.weights);
        else
          (sse ? ConvertCameraToGray4Plane16_SSE2 : RefConvertCameraToGray4Plane16)(
              p[0]->Data(), p[1]->Data(), p[2]->Data(), p[3]->Data(), out, c.rows, c.cols, s, f.scales, f.weights);
      };
      run(want, false);
      run(got, true);
      for (uint32_t k = 0; k <= planes; ++k) {
        EXPECT_TRUE(kestrin_test::OnlyAreaChanged(*got[k], *before[k])) << k;
        EXPECT_TRUE(kestrin_test::ExpectArea<uint16_t>(*got[k], [&](uint32_t r, uint32_t col, uint16_t v) {
          return v == want[k]->At(r, int32_t(col));
        })) << k;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(GrayKernelsSSE2, ClipsScaledPlanesAndTheSum) {
  alignas(16) uint16_t a[16], b[16], c[16], d[16], gray[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = 40000;
    b[i] = uint16_t(1000 * i);
    c[i] = 30000;
    d[i] = 100;
  }
  // Scale 2.0 takes 40000 to 80000, held at 65535 before the sum.
  const int32_t scales[3] = {8192, 4096, 4096}, first[4] = {4096, 0, 0, 0};
  ConvertCameraToGray16_SSE2(a, b, c, gray, 1, 16, 16, scales, first);
  for (uint16_t v : gray) EXPECT_EQ(v, 65535);
  const int32_t half[4] = {2048, 0, 0, 0};
  ConvertCameraToGray4Plane16_SSE2(a, b, c, d, gray, 1, 16, 16, scales, half);
  for (uint16_t v : gray) EXPECT_EQ(v, 32768);
  // A negative weight that drives the sum below zero gives 0.
  alignas(16) uint16_t e[16];
  std::fill(std::begin(e), std::end(e), uint16_t(5000));
  const int32_t negative[3] = {4096, -4096, 100};
  const int32_t unit[2] = {4096, 4096};
  ConvertCameraToGray16_SSE2(b, e, d, gray, 1, 16, 16, unit, negative);
  // 1000 i - 5000 + (100 * 100 + 2048) / 4096, or 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gray[i], i >= 5 ? 1000 * i - 5000 + 2 : 0) << i;
}

TEST(GrayKernelsSSE2, TheHueMixIsOneKernelWithOrWithoutSSE2) {
  const wz_sse2_replacement* list = wz_sse2_replacements();
  bool found = false;
  for (uint32_t i = 0; list[i].slot <= 104 && !found; ++i)
    if (list[i].slot == 104) {
      found = true;
      EXPECT_EQ(list[i].kernel, wz_raw_kernel_slot(wz_raw_kernel_table_saved(), 104));
    }
  EXPECT_TRUE(found);
}

}  // namespace
