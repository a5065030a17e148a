// A 500-dab brush stroke over a 24 MP level-0 image, rendered as a mask and
// as a local-correction channel in 512-pixel tiles on 1 and 8 threads,
// beside an independent numpy float32 replica of the same dabs
// (tests/data/raw/local/dab_replica.py, one thread).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_mask_gradient.h"
#include "raw/local/wz_mask_paint.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace raw_local_bench {

namespace {

const dng_int_rect kBounds(0, 0, 4000, 6000);
constexpr double kAspect = 1.5;
constexpr int32 kTile = 512;

// Keeps the dabs twice: inside the mask for the renderer, and as a plain list that the numpy
// benchmark writes out.
struct Stroke {
  std::vector<wz_paint_dab> dabs;
  wz_mask_ref mask;
  Stroke() {
    auto* m = new wz_mask_paint;
    for (int i = 0; i < 500; ++i) {
      // A wavy stroke across the image, each dab about 60 pixels round.
      const double s = i / 499.0;
      wz_paint_dab d;
      d.h = 0.05 + 0.9 * s;
      d.v = 0.5 + 0.3 * std::sin(6.0 * s);
      d.radius = 0.01f;
      // Every 25th dab has a negative flow, from number 24 to number 499, which makes 20 of the
      // 500.
      d.flow = i % 25 == 24 ? -0.5f : 0.5f;
      d.centerWeight = 0.5f;
      m->Append(d);
      dabs.push_back(d);
    }
    mask.Reset(m);
  }
};

// Built on first use and shared by all the benchmarks here, so the renderer and the replica get
// the same dabs.
const Stroke& TheStroke() {
  static const Stroke stroke;
  return stroke;
}

// Runs `work` (tile area, thread's float tile) over every tile of the
// bounds on `threads` threads.
template <typename Work>
void OverTiles(int threads, Work work) {
  // Both counts round up: 8 rows and 12 columns make 96 tiles.
  const int32 rows = (kBounds.Height() + kTile - 1) / kTile, cols = (kBounds.Width() + kTile - 1) / kTile;
  std::atomic<int32> next{0};
  // Each thread takes the next free tile number from the shared counter until all 96 are gone, so
  // no tile is done twice and a slow one holds up only its own thread. Number 50 is row 4, column
  // 2, which starts at pixel row 2048 and column 1024.
  auto run = [&] {
    // Every thread has its own memory, which is reused from tile to tile and not cleared in
    // between. Work that adds to the buffer has to clear it first.
    std::vector<real32> data(size_t(kTile) * kTile * 2);
    for (int32 i; (i = next.fetch_add(1)) < rows * cols;) {
      const int32 t = (i / cols) * kTile, l = (i % cols) * kTile;
      const dng_int_rect area(t, l, std::min(t + kTile, kBounds.b), std::min(l + kTile, kBounds.r));
      dng_pixel_buffer buffer;
      buffer.fArea = area;
      buffer.fRowStep = kTile;
      buffer.fPlaneStep = kTile * kTile;
      buffer.fPixelType = ttFloat;
      buffer.fPixelSize = 4;
      buffer.fData = data.data();
      work(area, buffer);
      benchmark::DoNotOptimize(data.data());
    }
  };
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread works too; with one thread, none is created.
  // All are joined before returning, since they hold references to the counter and the work.
  for (int k = 1; k < threads; ++k) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
}

void BM_StrokeMask(benchmark::State& state) {
  const Stroke& stroke = TheStroke();
  const wz_local_render_context context(kBounds, kAspect, 0);
  for (auto _ : state) {
    OverTiles(int(state.range(0)), [&](const dng_int_rect& area, dng_pixel_buffer& buffer) {
      // The buffer still holds the thread's previous tile, so it is zeroed before the mask is
      // drawn into it.
      buffer.SetZero(area, 0, 1);
      wz_range_buffer range;
      RenderMask(*stroke.mask, area, buffer, 0, context, nullptr, range, gDefaultDNGAllocator);
    });
  }
  state.counters["MP/s"] = benchmark::Counter(kBounds.Width() * double(kBounds.Height()) * 1e-6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void BM_CorrectionChannel(benchmark::State& state) {
  const Stroke& stroke = TheStroke();
  const wz_local_render_context context(kBounds, kAspect, 0);
  wz_local_correction_lists lists;
  wz_local_correction_record painted;
  painted.SetValue(0, 0.5f);
  // The correction refers to the shared stroke's mask, so both benchmarks render the same 500
  // dabs.
  painted.AddMask(stroke.mask);
  lists.ListByKind(0).push_back(painted);
  wz_local_correction_record graded;
  graded.SetValue(0, -0.25f);
  auto* g = new wz_mask_gradient;
  // Points are given as v, h, so this gradient runs straight down the image from 0.2 to 0.8 of its
  // height.
  g->SetPoints(dng_point_real64(0.2, 0.5), dng_point_real64(0.8, 0.5));
  graded.AddMask(wz_mask_ref(g));
  lists.ListByKind(1).push_back(graded);
  for (auto _ : state) {
    OverTiles(int(state.range(0)), [&](const dng_int_rect& area, dng_pixel_buffer& buffer) {
      real32 value = 0.0f;
      // A tile where the channel has one value throughout is not rendered, and the value is not
      // written to the buffer either. Only the remaining tiles cost a full render.
      if (!ConstantChannelOver(context, area, 0, lists, value))
        RenderChannel(0, area, buffer, context, lists, nullptr, gDefaultDNGAllocator);
    });
  }
  state.counters["MP/s"] = benchmark::Counter(kBounds.Width() * double(kBounds.Height()) * 1e-6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void BM_NumpyReplica(benchmark::State& state) {
  kestrin_test::TempFolder folder("dab-bench");
  {
    // The inner block closes the file, and so flushes it, before the script is started to read it.
    std::ofstream out(folder / "dabs.txt");
    char line[256];
    std::snprintf(line, sizeof line, "%d %d %d %d %.17g\n", kBounds.t, kBounds.l, kBounds.b, kBounds.r, kAspect);
    out << line;
    for (const wz_paint_dab& d : TheStroke().dabs) {
      // 17 digits bring a double back exactly and 9 do so for a float, so the replica works from
      // the very same numbers.
      std::snprintf(line, sizeof line, "%.17g %.17g %.9g %.9g %.9g\n", d.v, d.h, d.radius, d.flow, d.centerWeight);
      out << line;
    }
  }
  const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/local/dab_replica.py";
  for (auto _ : state) {
    if (kestrin_test::RunProgram({kestrin_test::kSystemPython, script, "--time", folder / "dabs.txt"},
                                 folder / "time.txt") != 0) {
      state.SkipWithError("the numpy replica did not run");
      return;
    }
    double seconds = 0.0;
    std::ifstream in(folder / "time.txt");
    in >> seconds;
    // The time reported is the one read back from the output file, not the duration of the whole
    // process started here.
    state.SetIterationTime(seconds);
  }
}

}  // namespace

BENCHMARK(BM_StrokeMask)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorrectionChannel)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time makes the library use the seconds set in the loop. The count is fixed at two, so the
// number of script runs does not depend on how fast they are.
BENCHMARK(BM_NumpyReplica)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_local_bench

KESTRIN_BENCH_MAIN()
