// Throughput of the reference colour kernels on one thread: the step runner
// over a matrix, curve and grid chain, and 8-bit to 15-bit layout routes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchMain.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace color_kernels_bench {

namespace {

constexpr uint32_t kPixels = 1 << 16;

void BM_StepChain(benchmark::State& state) {
  std::vector<uint16_t> src(kPixels * 4), dst(kPixels * 4);
  // The remainder keeps the samples within 0 to 32768, both ends included, so the full 15-bit
  // value can occur.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t((i * 2654435761u) % 32769);
  ZelvMatrixParams m;
  m.m[0] = m.m[4] = m.m[8] = 0.9f;
  ZelvParametricCurve P{2.2f, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0};
  ZelvCurveParams cp[3];
  std::vector<uint16_t> grid(17 * 17 * 17 * 3);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = uint16_t((i * 40503u) & 0xFFFF);
  ZelvGridParams gp;
  gp.inputSpace = ZelvFourCC("RGB ");
  gp.inputs = gp.outputs = 3;
  gp.points[0] = gp.points[1] = gp.points[2] = 17;
  gp.grid16 = grid.data();
  ZelvOpNode gridNode{nullptr, 17, &gp};
  ZelvOpNode nodes[3];
  const ZelvOpNode* next = &gridNode;
  // The chain is linked from the back because each node needs the address of its successor. The
  // finished order is matrix, the curves for channels 0, 1 and 2, then the grid. Nodes hold raw
  // pointers to these locals, which must stay in place until the timed loop ends.
  for (int c = 2; c >= 0; --c) {
    cp[c].channel = uint32_t(c);
    cp[c].curve = &P;
    nodes[c] = {next, 12, &cp[c]};
    next = &nodes[c];
  }
  ZelvOpNode first{next, 8, &m};
  ZelvUnpackRecord un;
  un.code = 40;
  ZelvPackRecord pk;
  pk.code = 67;
  for (auto _ : state) {
    ZelvRunEngineSteps(src.data(), dst.data(), kPixels, 3, 64, 64, &un, &first, &pk, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(BM_StepChain);

// The tags are five-character arrays, four characters and the terminator, so a three-letter tag
// needs its trailing space; another length does not compile.
void BM_Convert(benchmark::State& state, const char (&from)[5], const char (&to)[5], int dither) {
  std::vector<uint8_t> src(kPixels * 16), dst(kPixels * 16);
  // Since 7 is odd, the bytes run through 256 different values before they repeat.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
  ZelvKernelContext ctx;
  // Set once before the loop, so one context serves all iterations.
  ctx.ditherSeed = 1;
  for (auto _ : state) {
    ZelvConvertPixels(src.data(), dst.data(), kPixels, ZelvFourCC(from), ZelvFourCC(to), dither, &ctx);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK_CAPTURE(BM_Convert, rgb_to_PRGB, "rgb ", "PRGB", 0);
BENCHMARK_CAPTURE(BM_Convert, PRGB_to_prgb_dithered, "PRGB", "prgb", 1);

}  // namespace

}  // namespace color_kernels_bench

KESTRIN_BENCH_MAIN()
