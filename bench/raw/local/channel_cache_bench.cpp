// One local-correction channel (two brush strokes and a gradient over a
// 6 MP level) rendered in 512-pixel tiles on one thread: directly, and
// through the channel-image cache and the tree cache, each cold (a new
// cache), warm (the same state again) and after an amount change (a new
// amount each time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_mask_gradient.h"
#include "raw/local/wz_mask_cache.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_render_channel_cache_impl.h"

namespace channel_cache_bench {

namespace {

// The level takes 4 rows of 6 tiles, 24 in all.
const dng_int_rect kBounds(0, 0, 2000, 3000);
constexpr int32 kTile = 512;

// The dabs run from 0.05 to 0.95 of the width, swinging 0.2 of the height to either side of v0.
// The phase shifts the wave so that two strokes can differ in shape as well as in height.
wz_mask_ref Stroke(double v0, double phase) {
  auto* m = new wz_mask_paint;
  for (int i = 0; i < 200; ++i) {
    const double s = i / 199.0;
    wz_paint_dab d;
    d.h = 0.05 + 0.9 * s;
    d.v = v0 + 0.2 * std::sin(6.0 * s + phase);
    d.radius = 0.015f;
    d.flow = 0.5f;
    d.centerWeight = 0.5f;
    m->Append(d);
  }
  return wz_mask_ref(m);
}

// The amount reaches only the two brush corrections, and the gradient is the same for every
// amount. Each call makes new mask objects with equal contents, so an amount change leaves the
// shapes as they were.
wz_local_correction_lists Corrections(float amount) {
  wz_local_correction_lists lists;
  for (double v0 : {0.3, 0.7}) {
    wz_local_correction_record c;
    c.SetValue(0, 0.5f);
    c.SetAmount(amount);
    c.AddMask(Stroke(v0, v0 * 3.0));
    lists.ListByKind(0).push_back(c);
  }
  wz_local_correction_record g;
  g.SetValue(0, -0.3f);
  auto* gradient = new wz_mask_gradient;
  gradient->SetPoints(dng_point_real64(0.2, 0.1), dng_point_real64(0.8, 0.6));
  g.AddMask(wz_mask_ref(gradient));
  lists.ListByKind(1).push_back(g);
  return lists;
}

struct Tile {
  // Rows are 520 floats apart for a tile 512 wide. The buffer points into this object's own
  // vector, so a tile is passed by reference; a copy's buffer would still point at the first one's
  // memory.
  Tile() : data(size_t(kTile + 8) * kTile) {
    buffer.fArea = dng_int_rect(0, 0, kTile, kTile);
    buffer.fPlanes = 1;
    buffer.fColStep = 1;
    buffer.fRowStep = kTile + 8;
    buffer.fPlaneStep = (kTile + 8) * kTile;
    buffer.fPixelType = ttFloat;
    buffer.fPixelSize = 4;
    buffer.fData = data.data();
  }
  std::vector<float> data;
  dng_pixel_buffer buffer;
};

// Every tile of the level, through the cache or (null) directly.
void RenderLevel(wz_render_channel_cache* cache, const wz_local_correction_lists& lists,
                 const wz_local_render_context& context, Tile& tile, dng_memory_allocator& allocator) {
  for (int32 t = 0; t < kBounds.b; t += kTile)
    for (int32 l = 0; l < kBounds.r; l += kTile) {
      // Tiles at the right and bottom edges are cut to the level: the last one covers rows 1536 to
      // 2000 and columns 2560 to 3000.
      const dng_int_rect area(t, l, std::min(t + kTile, kBounds.b), std::min(l + kTile, kBounds.r));
      // Moving the area makes the same memory stand for the next tile, since the data pointer
      // belongs to the area's top left corner.
      tile.buffer.fArea = area;
      if (cache)
        cache->RenderChannel(lists, 0, area, tile.buffer, context, nullptr, allocator);
      else
        RenderChannel(0, area, tile.buffer, context, lists, nullptr, allocator);
      benchmark::DoNotOptimize(tile.data.data());
    }
}

// The values are passed as the first benchmark argument and appear in the reported name, so their
// order must match the label given to ArgNames.
enum Mode { kDirect, kCold, kWarm, kAmountChange };

std::unique_ptr<wz_render_channel_cache> NewCache(bool tree) {
  if (tree) return std::make_unique<wz_mask_cache>(0, false, false);
  return std::make_unique<wz_render_channel_cache_impl>();
}

void BM_Channel(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  const bool tree = state.range(1) != 0;
  const wz_local_render_context context(kBounds, 1.5, 0);
  dng_memory_allocator allocator;
  Tile tile;
  const auto lists = Corrections(1.0f);
  auto cache = NewCache(tree);
  // The cache is filled before timing starts, so that even the first timed pass finds this state
  // in it.
  if (mode == kWarm) RenderLevel(cache.get(), lists, context, tile, allocator);
  float amount = 1.0f;
  for (auto _ : state) {
    switch (mode) {
      case kDirect: RenderLevel(nullptr, lists, context, tile, allocator); break;
      case kCold:
        // Assigning the new cache also destroys the old one, so the pause keeps both the setup and
        // the freeing of the last pass's images out of the time.
        state.PauseTiming();
        cache = NewCache(tree);
        state.ResumeTiming();
        RenderLevel(cache.get(), lists, context, tile, allocator);
        break;
      case kWarm: RenderLevel(cache.get(), lists, context, tile, allocator); break;
      case kAmountChange: {
        state.PauseTiming();
        // The amount falls by 0.01 from 1.0 to about 0.5 and then starts again at 1.0, so each
        // pass differs from the one before. The corrections are built while the clock is stopped,
        // and the cache is kept from pass to pass.
        amount = amount > 0.5f ? amount - 0.01f : 1.0f;
        const auto changed = Corrections(amount);
        state.ResumeTiming();
        RenderLevel(cache.get(), changed, context, tile, allocator);
        break;
      }
    }
  }
}

// Direct rendering is listed once only, because it never touches the cache that the second
// argument selects.
BENCHMARK(BM_Channel)
    ->ArgNames({"direct0_cold1_warm2_amount3", "tree"})
    ->Args({kDirect, 0})
    ->Args({kCold, 0})
    ->Args({kWarm, 0})
    ->Args({kAmountChange, 0})
    ->Args({kCold, 1})
    ->Args({kWarm, 1})
    ->Args({kAmountChange, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace channel_cache_bench

KESTRIN_BENCH_MAIN()
