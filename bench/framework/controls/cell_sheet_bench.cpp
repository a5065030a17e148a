// A cell sheet of up to 50,000 cells in a grid: hit testing, the range of
// cells under a rectangle, and drawing a band of the visible area. Each
// follows only the cells near the point or band, so the times should stay
// flat as the count grows.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/framework/HeadlessHost.h"
#include "framework/controls/CCellSheet.h"
#include "framework/draw/CViewRegion.h"
#include "platform/WinUser.h"

namespace cell_sheet_bench {

namespace {

using namespace Tarvo;

const CRectL kHostFrame{0, 0, 1020, 820};

CCellSheet* MakeSheet(kestrin_bench::HeadlessHostWindow& host, std::int32_t count) {
  auto* sheet = new CCellSheet(&host, CRectL{0, 0, 1000, 800}, kView_Target, kBind_YScrollable, CObjID(),
                               kCellSheet_MultiSelect, CRectL(4, 4, 4, 4), CPointL{96, 72}, CPointL{8, 8}, count);
  sheet->Initialize();
  sheet->SetCellCount(count, 0, false, true);
  return sheet;
}

void BM_CellSheetHitCell(benchmark::State& state) {
  kestrin_bench::HeadlessHostWindow host(kHostFrame);
  CCellSheet* sheet = MakeSheet(host, static_cast<std::int32_t>(state.range(0)));
  const std::int32_t height = sheet->GetBounds().bottom;
  std::int32_t y = 0, index = 0;
  for (auto _ : state) {
    y = (y + 7919) % height;
    benchmark::DoNotOptimize(sheet->HitCell(CPointL{(y * 7) % 1000, y}, index));
  }
  delete sheet;
}

void BM_CellSheetCellRange(benchmark::State& state) {
  kestrin_bench::HeadlessHostWindow host(kHostFrame);
  CCellSheet* sheet = MakeSheet(host, static_cast<std::int32_t>(state.range(0)));
  const std::int32_t height = sheet->GetBounds().bottom;
  std::int32_t y = 0;
  CRectL range;
  for (auto _ : state) {
    y = (y + 7919) % height;
    benchmark::DoNotOptimize(sheet->GetCellRange(CRectL(0, y, 1000, y + 800), range));
  }
  delete sheet;
}

void BM_CellSheetDrawBand(benchmark::State& state) {
  kestrin_bench::HeadlessHostWindow host(kHostFrame);
  CCellSheet* sheet = MakeSheet(host, static_cast<std::int32_t>(state.range(0)));
  const std::int32_t middle = sheet->GetBounds().bottom / 2;
  const CRegion band(CRectL(0, middle, 1000, middle + 800));
  for (auto _ : state) sheet->DrawContents(CViewRegion(sheet, band));
  delete sheet;
}

BENCHMARK(BM_CellSheetHitCell)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CellSheetCellRange)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CellSheetDrawBand)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace cell_sheet_bench

KESTRIN_BENCH_MAIN(.before = kestrin_bench::Headless)
