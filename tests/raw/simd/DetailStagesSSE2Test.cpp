// The noise reduction and the two sharpening stages on 16-bit images, run
// with the SSE2 raw kernels installed and with the references: their kernel
// slots agree bit for bit, so the images must be identical.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"
#include "raw/stages/wz_stage_denoise.h"
#include "raw/stages/wz_stage_sharpen.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// Three 16-bit planes: a checkerboard of 12-pixel squares with noise, the
// second and third planes near neutral with a colour patch.
std::vector<uint16> NoisyChart(uint32 rows, uint32 cols) {
  // Samples per plane. The planes lie one after another, so pixel i is at s[i], s[n + i] and s[2 *
  // n + i].
  const size_t n = size_t(rows) * cols;
  std::vector<uint16> s(3 * n);
  // A fixed seed gives the same noise on each run, so a mismatch can be reproduced.
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 900.0);
  // Clamps before the cast, since converting an out-of-range double to an integer is undefined.
  const auto at = [](double v) { return uint16(std::clamp(v, 0.0, 65535.0)); };
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) {
      const size_t i = size_t(r) * cols + c;
      const bool patch = r > rows / 4 && r < rows / 2 && c > cols / 4 && c < cols / 2;
      // The parity of the square indices picks the level: row 0, column 12 gives 0 + 1, odd, so
      // 46000; row 12, column 12 gives 2, even, so 15000.
      s[i] = at(((r / 12 + c / 12) % 2 ? 46000.0 : 15000.0) + noise(rng));
      s[n + i] = at(32768.0 + (patch ? 3000.0 : 0.0) + noise(rng) * 0.5);
      s[2 * n + i] = at(32768.0 - (patch ? 2000.0 : 0.0) + noise(rng) * 0.5);
    }
  return s;
}

std::vector<uint16> Render(const std::vector<uint16>& scene, uint32 rows, uint32 cols, bool sse2,
                           const std::function<void(dng_host&, wz_pipe&)>& append) {
  // The kernels must be installed before the pipe runs. The references go back in afterwards, so
  // the SSE2 choice does not leak into the next render.
  wz_install_raw_kernels(sse2);
  auto image = MakeImage(dng_int_rect(0, 0, int32(rows), int32(cols)), 3, ttShort, scene);
  std::vector<uint16> out = ReadImage<uint16>(*RunPipe(*image, 3, wz_buffer_16, append, 64));
  wz_install_raw_kernels(false);
  return out;
}

// Renders one scene twice, references first. Checking that the result differs from the scene
// matters because a stage that did nothing would match itself under both kernel sets.
void ExpectSameWithSSE2(const std::function<void(dng_host&, wz_pipe&)>& append) {
  if (!wz_cpu_current().SSE2) GTEST_SKIP() << "no SSE2";
  const uint32 rows = 150, cols = 170;
  const std::vector<uint16> scene = NoisyChart(rows, cols);
  const std::vector<uint16> ref = Render(scene, rows, cols, false, append);
  EXPECT_NE(ref, scene);  // the stage changed the image
  EXPECT_EQ(Render(scene, rows, cols, true, append), ref);
}

TEST(DetailStagesSSE2, NoiseReductionIsTheSame) {
  wz_denoise_stage_params p;
  p.lumOn = p.colorOn = true;
  // Each pass adds one entry to all four vectors, keeping their lengths equal. For w = 1, t is
  // 1300, edgeLow 5200, edgeHigh about 7353 and lumRange -1 / 6500².
  for (real32 w : {1.0f, 0.43f, 0.21f, 0.12f}) {
    const real32 t = w * 1300.0f;
    p.edgeHigh.push_back(4 * t * 1.414f);
    p.edgeLow.push_back(4 * t);
    p.lumRange.push_back(-1.0f / ((5 * t) * (5 * t)));
    p.smoothFactor.push_back(0.7f);
  }
  p.chromaRadius = 6;
  // This is -1 / radius² for the radius of 6 above, so the two change together.
  p.chromaSpatial = -1.0 / 36.0;
  p.chromaRange[0] = p.chromaRange[1] = p.chromaRange[2] = -1.0 / (0.012 * 0.012);
  p.chromaDetail = 0.3;
  ExpectSameWithSSE2([&](dng_host&, wz_pipe& pipe) { AppendStage_Denoise(pipe, p); });
}

TEST(DetailStagesSSE2, LocalAndOutputSharpeningAreTheSame) {
  wz_params params;
  params.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  params.fAdjust.Set(wz_Sharpness, 80);
  params.fAdjust.Set(wz_adjust_param_index_of("SharpenRadius"), 15);
  params.fAdjust.Set(wz_adjust_param_index_of("SharpenDetail"), 40);
  params.fAdjust.Set(wz_adjust_param_index_of("SharpenEdgeMasking"), 30);
  ExpectSameWithSSE2([&](dng_host& host, wz_pipe& pipe) {
    // A failed assertion returns from the lambda only: the failure is recorded, but the render
    // carries on.
    ASSERT_TRUE(AppendStage_Sharpen3(host, pipe, params, 1.0, 1.0, true, 1.0));
  });
  // Output sharpening runs in a pipe of its own, so a difference points to one stage.
  wz_output_sharpen_recipe r;
  r.fAmount1 = 1.0, r.fSigma1 = 1.0, r.fThreshold = 1, r.fBlend = 0.8, r.fSigma2 = 1.5, r.fAmount2 = 0.5;
  r.fRamp[1][0] = 0, r.fRamp[1][1] = 10, r.fRamp[1][2] = 240, r.fRamp[1][3] = 250;
  ExpectSameWithSSE2([&](dng_host& host, wz_pipe& pipe) { ASSERT_TRUE(AppendStage_OutputSharpen(host, pipe, r)); });
}

}  // namespace
