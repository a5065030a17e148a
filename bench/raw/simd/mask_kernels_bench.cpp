// The mask kernels (raw slots 141 to 144, 147, 148, 151, 152, 155, 156, 158
// and 161), reference beside SSE2, on 256 x 256 tiles laid out as pipe
// buffers (padded rows, first sample one float past a 16-byte boundary) and
// on a 24-megapixel plane, one thread. Items are pixels: MP/s is items/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_mask_kernels.h"
#include "raw/simd/wz_mask_kernels_sse2.h"

#include "bench/PeerRatio.h"

namespace mask_kernels_bench {

namespace {

// A plane of rows x cols floats with the pipe's padding and phase 1.
struct Plane {
  Plane(uint32_t r, uint32_t c, float offset) : rows(r), cols(c), step(int32_t((c + 3) / 4 * 4 + 4)) {
    const size_t bytes = size_t(step) * r * sizeof(float) + 64;
    block.reset(static_cast<float*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    data = block.get() + 8 + 1;
    uint32_t s = 7;
    for (size_t i = 0; i < size_t(step) * r; ++i) {
      s = s * 1664525u + 1013904223u;
      block.get()[8 + i] = offset + float(s >> 8) / float(1 << 24);
    }
  }
  struct Free {
    void operator()(float* p) const { std::free(p); }
  };
  uint32_t rows, cols;
  int32_t step;
  std::unique_ptr<float, Free> block;
  float* data;
};

// Five planes of each size, made once: four of values in [0, 1), then one of
// gains in [1, 2) so that repeated products settle at 1 instead of sinking
// into denormals that only the reference would pay for.
Plane& Get(int size, int index) {
  static std::unique_ptr<Plane> planes[2][5];
  std::unique_ptr<Plane>& p = planes[size][index];
  const float offset = index == 4 ? 1.0f : 0.0f;
  if (!p) p = size == 0 ? std::make_unique<Plane>(256, 256, offset) : std::make_unique<Plane>(4000, 6000, offset);
  return *p;
}

template <typename Run>
void Measure(benchmark::State& state, Run run) {
  const int size = int(state.range(0));
  Plane &a = Get(size, 0), &b = Get(size, 1), &c = Get(size, 2), &d = Get(size, 3);
  Get(size, 4);
  for (auto _ : state) {
    run(a, b, c, d);
    benchmark::DoNotOptimize(a.data[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(a.rows) * a.cols);
  state.SetLabel(size == 0 ? "256x256 tile" : "24 MP");
}

// The SSE2 form and the reference in turns on the same planes, round after
// round: their "ratio" counter (SSE2 over reference) holds where a load that
// comes and goes would sway two separate timings of these memory-bound
// kernels more than the forms differ.
template <typename Sse, typename Ref>
void InTurns(benchmark::State& state, Sse sse, Ref ref) {
  const int size = int(state.range(0));
  Plane &a = Get(size, 0), &b = Get(size, 1), &c = Get(size, 2), &d = Get(size, 3);
  Get(size, 4);
  kestrin_bench::AlternateWithPeer(
      state, [&] { sse(a, b, c, d); }, [&] { ref(a, b, c, d); });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(a.rows) * a.cols);
  state.SetLabel(size == 0 ? "256x256 tile" : "24 MP");
}

const wz_range_mask_params kWindow{0.5f, 1.5f, 0.5f, 1.5f, 0.5f, 1.5f};

// A dab that covers the area: target 0.5, so most samples change.
template <typename K>
auto Dab(K k) {
  return [k](Plane& p, Plane&, Plane&, Plane&) {
    k(0.5f, 0.25f, p.data, p.step, float(p.rows) * 0.55f, float(p.cols) * 0.55f, 0.5f, -float(p.rows) * 0.5f,
      -float(p.cols) * 0.5f, p.rows, p.cols);
  };
}
template <typename K>
auto RangeDab(K k) {
  return [k](Plane& p, Plane& r0, Plane& r1, Plane& r2) {
    k(0.5f, 0.25f, p.data, p.step, &kWindow, r0.data, r1.data, r2.data, r0.step, float(p.rows) * 0.55f,
      float(p.cols) * 0.55f, 0.5f, -float(p.rows) * 0.5f, -float(p.cols) * 0.5f, p.rows, p.cols);
  };
}

// Each pair timed apart and in turns; body(k) is the run of kernel k.
#define WZ_BENCH_PAIR(name, body)                                                                   \
  void BM_##name(benchmark::State& s) { Measure(s, body(Ref##name)); }                              \
  void BM_##name##_SSE2(benchmark::State& s) { Measure(s, body(name##_SSE2)); }                     \
  void BM_##name##_InTurns(benchmark::State& s) { InTurns(s, body(name##_SSE2), body(Ref##name)); } \
  BENCHMARK(BM_##name)->Arg(0)->Arg(1);                                                             \
  BENCHMARK(BM_##name##_SSE2)->Arg(0)->Arg(1);                                                      \
  BENCHMARK(BM_##name##_InTurns)->Arg(0)->Arg(1);

#define WZ_DAB(k) Dab(k)
#define WZ_RANGE_DAB(k) RangeDab(k)
WZ_BENCH_PAIR(RenderEllipseMask32, WZ_DAB)
WZ_BENCH_PAIR(RenderEllipseMaskMax32, WZ_DAB)
WZ_BENCH_PAIR(RenderEllipseRangeMask32, WZ_RANGE_DAB)
WZ_BENCH_PAIR(RenderEllipseRangeMaskMax32, WZ_RANGE_DAB)

#define WZ_COMBINE(k) \
  [&](Plane& a, Plane& d, Plane&, Plane&) { k(a.data, a.step, d.data, d.step, 0.3f, a.rows, a.cols); }
WZ_BENCH_PAIR(CombineMask32, WZ_COMBINE)
#define WZ_BLEND(k) \
  [&](Plane& a, Plane& d, Plane&, Plane&) { k(a.data, a.step, d.data, d.step, 0.5f, 0.7f, a.rows, a.cols); }
WZ_BENCH_PAIR(BlendTowardValue32, WZ_BLEND)
#define WZ_GRADIENT(k)                                                             \
  [&](Plane& a, Plane&, Plane&, Plane&) {                                          \
    k(a.data, a.step, a.rows, a.cols, -0.2, 1.0 / a.cols, 0.5 / a.rows, 0.0, 1.0); \
  }
WZ_BENCH_PAIR(RenderGradientMask32, WZ_GRADIENT)
#define WZ_ADD(k) \
  [&](Plane& a, Plane& b, Plane& d, Plane&) { k(a.data, a.step, b.data, b.step, d.data, d.step, a.rows, a.cols, true); }
WZ_BENCH_PAIR(AddPlanes32, WZ_ADD)
#define WZ_SCALE(k) \
  [&](Plane& a, Plane& d, Plane&, Plane&) { k(0.9f, a.data, a.step, d.data, d.step, a.rows, a.cols, true); }
WZ_BENCH_PAIR(ScalePlane32, WZ_SCALE)
#define WZ_ACCUMULATE(k) \
  [&](Plane& a, Plane& d, Plane&, Plane&) { k(0.001f, a.data, a.step, d.data, d.step, a.rows, a.cols); }
WZ_BENCH_PAIR(AccumulateScaledPlane32, WZ_ACCUMULATE)
#define WZ_GAIN(k)                                                     \
  [&](Plane& a, Plane& b, Plane& c, Plane&) {                          \
    Plane& g = Get(int(s.range(0)), 4);                                \
    k(a.data, b.data, c.data, a.step, g.data, g.step, a.rows, a.cols); \
  }
WZ_BENCH_PAIR(MultiplyPlanesByGain32, WZ_GAIN)
#define WZ_MIX(k)                                                                        \
  [&](Plane& a, Plane& b, Plane& d, Plane&) {                                            \
    k(a.data, a.step, 0.5f, b.data, b.step, 0.5f, d.data, d.step, a.rows, a.cols, true); \
  }
WZ_BENCH_PAIR(MixPlanes32, WZ_MIX)

}  // namespace

// Every SSE2 form's time over its reference's, after the table.

// The check-only build parses other benchmarks after this one, in one batch.
#undef WZ_BENCH_PAIR
#undef WZ_DAB
#undef WZ_RANGE_DAB
#undef WZ_COMBINE
#undef WZ_BLEND
#undef WZ_GRADIENT
#undef WZ_ADD
#undef WZ_SCALE
#undef WZ_ACCUMULATE
#undef WZ_GAIN
#undef WZ_MIX

}  // namespace mask_kernels_bench

KESTRIN_BENCH_MAIN(.variantRatios = true)
