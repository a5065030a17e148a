// A list sheet of up to 100,000 rows (nodes of 100 leaves each): opening
// every node and laying out, drawing a 1,000-pixel band in the middle, and
// finding the row under a point. Drawing and finding follow the rows near
// the band or point, so their times should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/framework/HeadlessHost.h"
#include "framework/controls/CListSheet.h"
#include "framework/draw/CViewRegion.h"
#include "platform/WinUser.h"

namespace list_sheet_bench {

namespace {

using namespace Tarvo;

// Times a two-level sheet in which rows have one fixed size. Sheet creates the groups in
// BuildRootRows, each Group creates its leaves in BuildChildren, and SetChildrenExpanded on the
// root opens them. The expansion run keeps construction and teardown off the clock, while the
// other two get an open sheet from OpenSheet and time only the calls on it. A sheet is disposed
// of, then deleted, while its host window still exists.
const CRectL kHostFrame{0, 0, 420, 1020};

constexpr int kLeavesPerNode = 100;
constexpr int kRowHeight = 18;

class Leaf : public CListSheetSlot {
 public:
  using CListSheetSlot::CListSheetSlot;
  CPointL CalcSize() override { return CPointL{200, kRowHeight}; }
};

class Group : public CListSheetNode {
 public:
  using CListSheetNode::CListSheetNode;
  CPointL CalcSize() override { return CPointL{200, kRowHeight}; }
  void BuildChildren() override {
    // Passing the current child count as the position appends each leaf, which keeps creation
    // order.
    for (int i = 0; i < kLeavesPerNode; ++i) InsertChild(new Leaf(this), CountChildren(), false, false);
  }
};

class Sheet : public CListSheet {
 public:
  // The base constructor runs before fGroups is set and cannot reach this class's BuildRootRows,
  // so the rows have to come from a later call. Users run Initialize after construction.
  Sheet(CView* super, int groups)
      : CListSheet(super, CRectL{0, 0, 400, 1000}, kView_Target, kBind_YScrollable, CObjID()), fGroups(groups) {}
  void BuildRootRows(CListSheetRoot& root) override {
    for (int i = 0; i < fGroups; ++i) root.InsertChild(new Group(&root), root.CountChildren(), false, false);
  }

 private:
  int fGroups;
};

// The argument counts group rows as well as leaves: 1010 / 101 gives 10 groups, and 101000 gives
// 1000. Other values round down to whole groups.
int Groups(const benchmark::State& state) { return static_cast<int>(state.range(0)) / (kLeavesPerNode + 1); }

void BM_ListSheetExpandAll(benchmark::State& state) {
  kestrin_bench::HeadlessHostWindow host(kHostFrame);
  for (auto _ : state) {
    state.PauseTiming();
    auto* sheet = new Sheet(&host, Groups(state));
    sheet->Initialize();
    state.ResumeTiming();
    sheet->SetChildrenExpanded(sheet->GetRoot(), true, false);
    // Reading the bounds inside the timed span charges any layout put off by the expansion to this
    // pass.
    benchmark::DoNotOptimize(sheet->GetBounds());
    state.PauseTiming();
    sheet->Dispose();
    delete sheet;
    // The clock must be running when the pass ends, because the next pass, or the end of the loop,
    // pauses it.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

Sheet* OpenSheet(kestrin_bench::HeadlessHostWindow& host, const benchmark::State& state) {
  auto* sheet = new Sheet(&host, Groups(state));
  sheet->Initialize();
  sheet->SetChildrenExpanded(sheet->GetRoot(), true, false);
  return sheet;
}

void BM_ListSheetDrawBand(benchmark::State& state) {
  kestrin_bench::HeadlessHostWindow host(kHostFrame);
  Sheet* sheet = OpenSheet(host, state);
  const std::int32_t middle = sheet->GetBounds().bottom / 2;
  // A band 1000 high crosses about 56 rows of 18, whatever the total.
  const CRegion band(CRectL(0, middle, 400, middle + 1000));
  for (auto _ : state) sheet->DrawContents(CViewRegion(sheet, band));
  sheet->Dispose();
  delete sheet;
}

void BM_ListSheetFindRow(benchmark::State& state) {
  kestrin_bench::HeadlessHostWindow host(kHostFrame);
  Sheet* sheet = OpenSheet(host, state);
  const std::int32_t height = sheet->GetBounds().bottom;
  std::int32_t y = 0;
  for (auto _ : state) {
    // The large stride, wrapped at the height, scatters the points over the sheet instead of
    // testing neighbouring rows in turn.
    y = (y + 7919) % height;
    benchmark::DoNotOptimize(sheet->FindRow(CPointL{10, y}, nullptr));
  }
  sheet->Dispose();
  delete sheet;
}

BENCHMARK(BM_ListSheetExpandAll)->Arg(1010)->Arg(10100)->Arg(101000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSheetDrawBand)->Arg(1010)->Arg(10100)->Arg(101000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSheetFindRow)->Arg(1010)->Arg(10100)->Arg(101000)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace list_sheet_bench

KESTRIN_BENCH_MAIN(.before = kestrin_bench::Headless)
