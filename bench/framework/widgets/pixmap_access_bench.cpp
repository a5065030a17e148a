// Access windows over a 200 MiB virtual pixmap (2560 x 5120, four 32-bit
// planes, 64 KiB tiles) under the heap's 16 MiB budget, so that most
// windows swap tiles in and out. Direct: 128 x 128 windows, each inside
// one tile. Buffered: 320 x 320 windows across tiles, copied out and, for
// writes, copied back. The peak resident growth since before the pixmap is reported.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BenchMain.h"
#include "framework/draw/CVirtualPixmap.h"
#include "framework/draw/CVirtualTileHeap.h"
#include "framework/widgets/CPixmapAccess.h"
#include "tests/framework/widgets/PeakResident.h"

namespace pixmap_access_bench {

namespace {

using namespace Tarvo;  // NOLINT(google-build-using-namespace)

constexpr std::int32_t kWidth = 2560, kHeight = 5120, kPlanes = 4;

std::uint64_t gBaseline = 0;

CVirtualPixmap& Pixmap() {
  static CVirtualPixmap* pixmap = [] {
    gBaseline = test::PeakResident();
    CVirtualTileHeap::Get(true)->SetBudget(CVirtualTileHeap::kMinimumBudget);
    return new CVirtualPixmap(5, kWidth, kHeight, kPlanes, 8, false, false);
  }();
  return *pixmap;
}

// One pass of windows of the side over the whole pixmap.
void Pass(CVirtualPixmap& pixmap, std::int32_t side, bool buffered, bool write, std::uint32_t& sum) {
  CPixmapAccess access(pixmap, 0, -1, 1, buffered);
  for (std::int32_t top = 0; top < kHeight; top += side)
    for (std::int32_t left = 0; left < kWidth; left += side) {
      access.SetRect(CRectL(left, top, left + side, top + side));
      const CPixelBuffer& b = access.GetBuffer();
      for (std::int32_t p = 0; p < kPlanes; ++p)
        for (std::int32_t y = 0; y < side; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(b.GetPlane(p) + std::int64_t{y} * b.RowBytes());
          if (write) {
            for (std::int32_t x = 0; x < side; ++x) row[x] = static_cast<std::uint32_t>(left + x + y);
          } else {
            for (std::int32_t x = 0; x < side; ++x) sum += row[x];
          }
        }
      if (write) access.MarkModified();
    }
}

void Run(benchmark::State& state, std::int32_t side, bool buffered, bool write) {
  CVirtualPixmap& pixmap = Pixmap();
  std::uint32_t sum = 0;
  Pass(pixmap, side, buffered, true, sum);  // every tile made and written once
  for (auto _ : state) {
    Pass(pixmap, side, buffered, write, sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * kPlanes * 4);
  state.counters["peak_growth_MiB"] = double(test::PeakResident() - gBaseline) / (1 << 20);
  state.counters["heap_MiB"] = double(CVirtualTileHeap::Get(false)->GetAllocatedBytes()) / (1 << 20);
}

void BM_DirectRead(benchmark::State& state) { Run(state, 128, false, false); }
void BM_DirectWrite(benchmark::State& state) { Run(state, 128, false, true); }
void BM_BufferedRead(benchmark::State& state) { Run(state, 320, true, false); }
void BM_BufferedWrite(benchmark::State& state) { Run(state, 320, true, true); }

BENCHMARK(BM_DirectRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BufferedRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BufferedWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace pixmap_access_bench

KESTRIN_BENCH_MAIN()
