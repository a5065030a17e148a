// Reference kernels beside their SSE2 forms, one benchmark pair per slot
// family, on one thread: 4096 pixels per call (a step-runner chunk is at
// most 1024; the layout and optimised kernels see whole rows).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace color_sse2_overlay_bench {

namespace {

constexpr uint32_t kPixels = 4096;

// The result is untyped. Each benchmark casts it to the signature of its own slot family, and
// nothing checks that cast, so a slot must be registered only with the benchmark whose signature
// it has.
ZelvAnyKernel Pick(unsigned slot, bool fast) { return fast ? ZelvFastKernel(slot) : ZelvReferenceKernel(slot); }

// The fixed seed gives the reference and SSE2 runs the same input, in the range from 0 up to but
// not including 1.
std::vector<float> Floats(size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(2);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

// Parameters for the float kernels, built once and shared by the slots. The curve and grid records
// point into this object's own members and vectors, so a copy would still refer to the original.
struct FloatParams {
  ZelvMatrixParams matrix;
  // 2049 curve nodes, 0 to 2048, with one guard entry on either side.
  std::vector<float> table = std::vector<float>(2051);
  ZelvParametricCurve gamma{2.2f, 1, 0, 0, 0, 0, 0, 0};
  ZelvCurveTail tail{0.45f, 1, 0, 0};
  ZelvCurveParams curve;
  std::vector<uint16_t> grid3 = std::vector<uint16_t>(17 * 17 * 17 * 3);
  std::vector<uint16_t> grid4 = std::vector<uint16_t>(9 * 9 * 9 * 9 * 3);
  ZelvGridParams g3, g4;
  FloatParams() {
    for (int i = 0; i < 9; ++i) matrix.m[i] = i % 4 == 0 ? 0.8f : 0.1f;
    for (int i = 0; i < 3; ++i) matrix.factor[i] = 0.9f;
    // Node i is stored at i + 1. Node 1024 gets 0.5 to the power 2.2, about 0.218, while i = 2049
    // is clamped to 2048 and so repeats the last value, 1.0, in the upper guard.
    for (int i = 0; i <= 2049; ++i) table[i + 1] = std::pow(std::min(i, 2048) / 2048.0f, 2.2f);
    table[0] = table[1];
    curve.channel = 0;
    // Skips the lower guard, so index 0 is the first node, and indexes -1 and 2049 still fall
    // inside the vector.
    curve.table = table.data() + 1;
    curve.curve = &gamma;
    curve.threshold = 2048;
    curve.tail = &tail;
    for (size_t i = 0; i < grid3.size(); ++i) grid3[i] = uint16_t(i * 40503u);
    for (size_t i = 0; i < grid4.size(); ++i) grid4[i] = uint16_t(i * 40503u);
    g3.inputs = 3, g3.outputs = 3, g3.points[0] = g3.points[1] = g3.points[2] = 17, g3.grid16 = grid3.data();
    g4.inputs = 4, g4.outputs = 3;
    for (int k = 0; k < 4; ++k) g4.points[k] = 9;
    g4.grid16 = grid4.data();
  }
  // Picks the record by slot range: up to 10 the matrix, 11 to 16 the curve, 17 to 23 the
  // three-input grid, and from 24 the four-input grid. The type is lost in the return value, so
  // these bounds must agree with what each kernel expects.
  const void* For(unsigned slot) const {
    if (slot <= 10) return &matrix;
    if (slot <= 16) return &curve;
    return slot < 24 ? &g3 : &g4;
  }
};

void BM_FloatOp(benchmark::State& state, unsigned slot) {
  static const FloatParams params;
  const auto k = reinterpret_cast<ZelvFloatOpKernel>(Pick(slot, state.range(0) != 0));
  const std::vector<float> src = Floats(kPixels * 4);
  std::vector<float> px(src);
  for (auto _ : state) {
    // The kernel overwrites its input, so the samples are restored before each call; otherwise
    // every pass would work on the output of the one before. The clock is stopped so that the copy
    // does not count.
    state.PauseTiming();
    px = src;
    state.ResumeTiming();
    k(px.data(), kPixels, 4, params.For(slot));
    benchmark::DoNotOptimize(px.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(state.range(0) ? "SSE2" : "reference");
}

void BM_Unpack(benchmark::State& state, unsigned slot) {
  const auto k = reinterpret_cast<ZelvUnpackKernel>(Pick(slot, state.range(0) != 0));
  const std::vector<uint8_t> src = RandomBytes(kPixels * 8);
  std::vector<float> dst(kPixels * 4);
  for (auto _ : state) {
    k(src.data(), dst.data(), kPixels, 4, nullptr);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(state.range(0) ? "SSE2" : "reference");
}

void BM_Pack(benchmark::State& state, unsigned slot) {
  const auto k = reinterpret_cast<ZelvPackKernel>(Pick(slot, state.range(0) != 0));
  const std::vector<float> src = Floats(kPixels * 4);
  std::vector<uint8_t> dst(kPixels * 8);
  for (auto _ : state) {
    k(dst.data(), src.data(), kPixels, 4, nullptr);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(state.range(0) ? "SSE2" : "reference");
}

// Times a compress and expand round trip. Compress changes the chunk in place, fills runs and
// returns the remaining pixel count, which expand needs together with runs to get back to 1024
// pixels.
void BM_Runs(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const auto compress = reinterpret_cast<ZelvCompressKernel>(Pick(101, fast));
  const auto expand = reinterpret_cast<ZelvExpandKernel>(Pick(102, fast));
  std::vector<float> src = Floats(1024 * 4);
  // Gives runs of three equal pixels: 1 and 2 copy pixel 0, 4 and 5 copy pixel 3. Going upwards
  // matters, as pixel 2 copies pixel 1 after that has been replaced. The 1024 pixels form 342
  // runs, the last holding pixel 1023 alone.
  for (size_t i = 4; i < src.size(); ++i)
    if ((i / 4) % 3) src[i] = src[i - 4];
  std::vector<float> chunk(src);
  uint8_t runs[1024];
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), chunk.begin());
    const uint32_t m = compress(chunk.data(), runs, 1024, 4);
    expand(chunk.data(), runs, m, 1024, 4);
    benchmark::DoNotOptimize(chunk.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
  state.SetLabel(fast ? "SSE2" : "reference");
}

void BM_Layout(benchmark::State& state, unsigned slot, bool floatSource) {
  const auto k = reinterpret_cast<ZelvLayoutKernel>(Pick(slot, state.range(0) != 0));
  std::vector<uint8_t> src = RandomBytes(kPixels * 16);
  // Random bytes read as floats would include NaNs, infinities and huge values, so float sources
  // get samples between 0 and 1 instead. Four floats per pixel fill the 16 bytes per pixel
  // exactly.
  if (floatSource) {
    const std::vector<float> f = Floats(kPixels * 4);
    std::memcpy(src.data(), f.data(), src.size());
  }
  std::vector<uint8_t> dst(kPixels * 16 + 16);
  // Declared outside the loop and passed by address, so a kernel that changes the seed goes on
  // from there in the next iteration.
  int32_t seed = 1;
  for (auto _ : state) {
    k(src.data(), dst.data(), kPixels, &seed);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(state.range(0) ? "SSE2" : "reference");
}

void BM_Optimized(benchmark::State& state, unsigned slot) {
  const auto k = reinterpret_cast<ZelvOptimizedKernel>(Pick(slot, state.range(0) != 0));
  // Built on the first call and kept for later slots, so the power functions stay out of the
  // timings.
  static const auto matrix = [] {
    auto r = std::make_unique<ZelvMatrixTransformRecord>();
    for (int j = 0; j < 3; ++j) {
      // Input tables map 0 to 0 and 255 to 32768. Output tables have 4097 entries, because index
      // 4096 is the one that yields 255.
      for (int i = 0; i < 256; ++i) r->input[j][i] = uint16_t(std::lround(32768.0 * std::pow(i / 255.0, 2.2)));
      for (int i = 0; i <= 4096; ++i) r->output[j][i] = uint8_t(std::lround(255.0 * std::pow(i / 4096.0, 1 / 2.2)));
    }
    // Each consecutive three add up to 8192, for instance 7000 + 900 + 292.
    const int16_t m[9] = {7000, 900, 292, 400, 7500, 292, 100, 500, 7592};
    std::copy(m, m + 9, r->m);
    return r;
  }();
  // Static because the grid record keeps pointers into it; it must not be resized once they are
  // taken.
  static std::vector<uint8_t> nodes = RandomBytes(9 * 9 * 9 * 9 * 3);
  static const auto grid = [] {
    auto r = std::make_unique<ZelvGridTransformRecord>();
    // Widens a byte to the range 0 to 32768 with rounding: 255 gives (65535 + 1) >> 1 = 32768, and
    // 128 gives 16448.
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 256; ++i) r->input[k][i] = uint16_t((i * 257 + 1) >> 1);
    // One slice per node of the first input, 9 * 9 * 9 * 3 = 2187 bytes apart.
    for (int i = 0; i < 9; ++i) r->slices[i] = nodes.data() + i * 9 * 9 * 9 * 3;
    return r;
  }();
  // Slot 166 takes the grid record and the other slots the matrix record. The cast gives both
  // branches a common pointer type.
  const void* record = slot == 166 ? static_cast<const void*>(grid.get()) : matrix.get();
  // Photographic-like runs: pixels repeat in short runs now and then.
  std::vector<uint8_t> src = RandomBytes(kPixels * 8);
  for (size_t i = 8; i < src.size(); ++i)
    if ((i / 8) % 4 == 3) src[i] = src[i - 8];
  std::vector<uint8_t> dst(kPixels * 8);
  for (auto _ : state) {
    k(src.data(), dst.data(), kPixels, record);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(state.range(0) ? "SSE2" : "reference");
}

// Registers a benchmark twice; the argument arrives as state.range(0), where 0 selects the
// reference kernel and 1 the SSE2 one.
#define ZELV_PAIR(name, ...) BENCHMARK_CAPTURE(name, __VA_ARGS__)->Arg(0)->Arg(1)

ZELV_PAIR(BM_FloatOp, matrix_offset_clamped_4, 4u);
ZELV_PAIR(BM_FloatOp, xyz_to_opponent_9, 9u);
ZELV_PAIR(BM_FloatOp, curve2048_11, 11u);
ZELV_PAIR(BM_FloatOp, signed_gamma_12, 12u);
ZELV_PAIR(BM_FloatOp, signed_sqrt_13, 13u);
ZELV_PAIR(BM_FloatOp, curve_tail_16, 16u);
ZELV_PAIR(BM_FloatOp, grid3_17cubed_19, 19u);
ZELV_PAIR(BM_FloatOp, grid4_9to4_24, 24u);
ZELV_PAIR(BM_Unpack, filler15_50, 50u);
ZELV_PAIR(BM_Unpack, filler16_64, 64u);
ZELV_PAIR(BM_Pack, gray15_76, 76u);
ZELV_PAIR(BM_Pack, filler15_78, 78u);
BENCHMARK(BM_Runs)->Arg(0)->Arg(1);
ZELV_PAIR(BM_Layout, G15K_to_g8k0_105, 105u, false);
ZELV_PAIR(BM_Layout, PRGB_to_prgb_111, 111u, false);
ZELV_PAIR(BM_Layout, prgb_to_PRGB_138, 138u, false);
ZELV_PAIR(BM_Layout, fRGB_to_prgb_dither_139, 139u, true);
ZELV_PAIR(BM_Layout, fRGB_to_prgb_140, 140u, true);
ZELV_PAIR(BM_Layout, fRGB_to_PRGB_141, 141u, true);
ZELV_PAIR(BM_Layout, prgb_to_fRGB_142, 142u, false);
ZELV_PAIR(BM_Layout, PRGB_to_fRGB_143, 143u, false);
ZELV_PAIR(BM_Optimized, xyz_to_matrix_rgb_147, 147u);
ZELV_PAIR(BM_Optimized, matrix_rgb_to_xyz_148, 148u);
ZELV_PAIR(BM_Optimized, matrix_rgb_to_rgb_149, 149u);
ZELV_PAIR(BM_Optimized, cmyk_to_xyz_166, 166u);

}  // namespace

// The check-only build parses other benchmarks after this one, in one batch.
#undef ZELV_PAIR

}  // namespace color_sse2_overlay_bench

KESTRIN_BENCH_MAIN()
