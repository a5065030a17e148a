// The layer's regions beside cairo's on the same data: 4,000 random
// rectangles united one at a time, 200,000 point tests against that union,
// 200 rectangles subtracted from it one at a time, and the same 200
// rectangles each intersected with it. After the runs each
// operation's processor time is printed as a ratio to cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/WinGdi.h"

namespace region_bench {

namespace {

constexpr int kSide = 4096;

struct Data {
  std::vector<RECT> rects;  // united
  std::vector<POINT> points;
  std::vector<RECT> holes;  // subtracted
};

RECT RandomRect(std::mt19937& random, int largest) {
  std::uniform_int_distribution<int> position(0, kSide - 1);
  std::uniform_int_distribution<int> size(1, largest);
  const int x = position(random);
  const int y = position(random);
  // Braces evaluate from left to right, so the width is drawn before the height and the seed keeps
  // giving the same rectangles.
  return RECT{x, y, x + size(random), y + size(random)};
}

// Built on the first call, then shared by both sides' benchmarks. One generator with a fixed seed
// fills the three lists in turn, so changing the count or range of an earlier list also changes
// the later ones.
const Data& TheData() {
  static const Data data = [] {
    Data d;
    std::mt19937 random(58);
    for (int i = 0; i < 4000; ++i) d.rects.push_back(RandomRect(random, 200));
    // Reaches 4295, the farthest edge a united rectangle can have: a corner at 4095 plus a size of
    // 200.
    std::uniform_int_distribution<int> coordinate(0, kSide + 199);
    for (int i = 0; i < 200000; ++i) d.points.push_back(POINT{coordinate(random), coordinate(random)});
    for (int i = 0; i < 200; ++i) d.holes.push_back(RandomRect(random, 400));
    return d;
  }();
  return data;
}

// A RECT's right and bottom edges lie just outside it, so plain differences give the size: {10,
// 20, 30, 25} becomes x 10, y 20, width 20, height 5.
cairo_rectangle_int_t CairoRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Grows the union in place from an empty region, and resets `one` for each rectangle instead of
// creating a new region. The caller owns the result and must delete it.
HRGN GdiUnion() {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  HRGN one = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : TheData().rects) {
    SetRectRgn(one, r.left, r.top, r.right, r.bottom);
    CombineRgn(region, region, one, RGN_OR);
  }
  DeleteObject(one);
  return region;
}

cairo_region_t* CairoUnion() {
  cairo_region_t* region = cairo_region_create();
  for (const RECT& r : TheData().rects) {
    const cairo_rectangle_int_t rect = CairoRect(r);
    cairo_region_union_rectangle(region, &rect);
  }
  return region;
}

// Both unions must hold the same pixels, or the timings compare nothing.
bool SameUnion(HRGN gdi, cairo_region_t* cairo) {
  const int count = cairo_region_num_rectangles(cairo);
  // Without a buffer the call returns the bytes needed for the header and the rectangles, which
  // sizes the buffer for the second call.
  const DWORD size = GetRegionData(gdi, 0, nullptr);
  std::vector<char> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  // The counts must agree before the loop below, which indexes these rectangles by cairo's count.
  if (GetRegionData(gdi, size, data) != size || data->rdh.nCount != static_cast<DWORD>(count)) return false;
  const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
  // Compares the lists index by index, so it passes when both sides cut the area into the same
  // rectangles and list them in the same order.
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(cairo, i, &c);
    const RECT& r = rects[i];
    if (r.left != c.x || r.top != c.y || r.right != c.x + c.width || r.bottom != c.y + c.height) return false;
  }
  return true;
}

void GdiUniting(benchmark::State& state) {
  for (auto _ : state) {
    HRGN region = GdiUnion();
    benchmark::DoNotOptimize(region);
    DeleteObject(region);
  }
  // The loop deleted its regions, so one more union is built for the check, outside the timing.
  HRGN region = GdiUnion();
  cairo_region_t* peer = CairoUnion();
  if (!SameUnion(region, peer)) state.SkipWithError("the union differs from cairo's");
  state.counters["rects"] = cairo_region_num_rectangles(peer);
  DeleteObject(region);
  cairo_region_destroy(peer);
}

void CairoUniting(benchmark::State& state) {
  for (auto _ : state) {
    cairo_region_t* region = CairoUnion();
    benchmark::DoNotOptimize(region);
    cairo_region_destroy(region);
  }
}

void GdiPointTests(benchmark::State& state) {
  HRGN region = GdiUnion();
  int inside = 0;
  for (auto _ : state) {
    // Restarted on each pass, so that after the loop it holds one pass's count, to be compared
    // with cairo's single pass.
    inside = 0;
    for (const POINT& p : TheData().points) inside += PtInRegion(region, p.x, p.y) ? 1 : 0;
    benchmark::DoNotOptimize(inside);
  }
  cairo_region_t* peer = CairoUnion();
  int peerInside = 0;
  for (const POINT& p : TheData().points) peerInside += cairo_region_contains_point(peer, p.x, p.y) ? 1 : 0;
  if (inside != peerInside) state.SkipWithError("the point tests differ from cairo's");
  state.counters["inside"] = inside;
  cairo_region_destroy(peer);
  DeleteObject(region);
}

void CairoPointTests(benchmark::State& state) {
  cairo_region_t* region = CairoUnion();
  for (auto _ : state) {
    int inside = 0;
    for (const POINT& p : TheData().points) inside += cairo_region_contains_point(region, p.x, p.y) ? 1 : 0;
    benchmark::DoNotOptimize(inside);
  }
  cairo_region_destroy(region);
}

void GdiSubtracting(benchmark::State& state) {
  HRGN whole = GdiUnion();
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  HRGN hole = CreateRectRgn(0, 0, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    // The subtraction changes `region` in place, so each pass starts again from a copy of the
    // untouched union; otherwise a second pass would find the holes already cut. The copy is left
    // out of the timing.
    CombineRgn(region, whole, nullptr, RGN_COPY);
    state.ResumeTiming();
    for (const RECT& r : TheData().holes) {
      SetRectRgn(hole, r.left, r.top, r.right, r.bottom);
      CombineRgn(region, region, hole, RGN_DIFF);
    }
  }
  // `region` still holds the last pass's result, so cairo's side needs the same holes cut once
  // from a fresh union.
  cairo_region_t* peer = CairoUnion();
  for (const RECT& r : TheData().holes) {
    const cairo_rectangle_int_t rect = CairoRect(r);
    cairo_region_subtract_rectangle(peer, &rect);
  }
  if (!SameUnion(region, peer)) state.SkipWithError("the difference differs from cairo's");
  cairo_region_destroy(peer);
  for (HRGN r : {whole, region, hole}) DeleteObject(r);
}

void CairoSubtracting(benchmark::State& state) {
  cairo_region_t* whole = CairoUnion();
  for (auto _ : state) {
    state.PauseTiming();
    cairo_region_t* region = cairo_region_copy(whole);
    state.ResumeTiming();
    for (const RECT& r : TheData().holes) {
      const cairo_rectangle_int_t rect = CairoRect(r);
      cairo_region_subtract_rectangle(region, &rect);
    }
    state.PauseTiming();
    cairo_region_destroy(region);
    state.ResumeTiming();
  }
  cairo_region_destroy(whole);
}

void GdiIntersecting(benchmark::State& state) {
  HRGN whole = GdiUnion();
  HRGN part = CreateRectRgn(0, 0, 0, 0);
  HRGN rect = CreateRectRgn(0, 0, 0, 0);
  std::size_t rects = 0;
  for (auto _ : state) {
    rects = 0;
    for (const RECT& r : TheData().holes) {
      SetRectRgn(rect, r.left, r.top, r.right, r.bottom);
      CombineRgn(part, whole, rect, RGN_AND);
      // With no buffer this returns a size in bytes, a header and 16 bytes a rectangle, so the
      // total here is bytes and not a count like the one in CairoIntersecting. It just gives the
      // loop a result to keep.
      rects += GetRegionData(part, 0, nullptr);
    }
    benchmark::DoNotOptimize(rects);
  }
  for (HRGN r : {whole, part, rect}) DeleteObject(r);
}

void CairoIntersecting(benchmark::State& state) {
  cairo_region_t* whole = CairoUnion();
  std::size_t rects = 0;
  for (auto _ : state) {
    rects = 0;
    for (const RECT& r : TheData().holes) {
      const cairo_rectangle_int_t rect = CairoRect(r);
      // cairo intersects into its first argument, so each part starts as the small rectangle and
      // `whole` stays intact for the next one.
      cairo_region_t* part = cairo_region_create_rectangle(&rect);
      cairo_region_intersect(part, whole);
      rects += static_cast<std::size_t>(cairo_region_num_rectangles(part));
      cairo_region_destroy(part);
    }
    benchmark::DoNotOptimize(rects);
  }
  cairo_region_destroy(whole);
}

BENCHMARK(GdiUniting)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoUniting)->Unit(benchmark::kMillisecond);
BENCHMARK(GdiPointTests)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoPointTests)->Unit(benchmark::kMillisecond);
BENCHMARK(GdiSubtracting)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoSubtracting)->Unit(benchmark::kMillisecond);
BENCHMARK(GdiIntersecting)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoIntersecting)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace region_bench

// Each pair names the layer's benchmark first and cairo's second. The strings must match the
// function names registered above, so a renamed benchmark has to be renamed here too.
KESTRIN_BENCH_MAIN(.pairs = {{"GdiUniting", "CairoUniting"},
                             {"GdiPointTests", "CairoPointTests"},
                             {"GdiSubtracting", "CairoSubtracting"},
                             {"GdiIntersecting", "CairoIntersecting"}})
