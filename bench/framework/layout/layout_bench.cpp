// A generated layout of 2,000 view definitions (rows of labelled fields in
// columns, with offscreen stacks, margins, spacing, alignments and
// expressions) taken through the four stages of a load, each timed apart:
// parsing (with each definition's attributes copied and prepared),
// measuring, placing, and building real panes through the builders.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/framework/HeadlessHost.h"
#include "framework/layout/CExpressViewScope.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CUlvoGenerator.h"
#include "framework/windows/CViewBuilder.h"
#include "platform/WinUser.h"

namespace layout_bench {

namespace {

using namespace Tarvo;

// 1 + 40 groups x (1 + 12 rows x (1 + 3)) + ... definitions; grown to 2,000
// exactly with a tail of plain panes.
std::string MakeLayout(int& definitions) {
  std::string text = "gap = 4; CPane(view_id: 'root', margin: 8, spacing: gap) {\n";
  definitions = 1;
  for (int g = 0; definitions < 2000; ++g) {
    const bool stack = g % 5 == 4;
    text += "  CPane(placement: " + std::string(stack ? "place_offscreen" : "place_column") +
            ", margin: 6, spacing: 2, child_horizontal: align_fill) {\n    half = " + std::to_string(g % 7) + " * 3;\n";
    ++definitions;
    for (int r = 0; r < 12 && definitions + 4 <= 2000; ++r) {
      text +=
          "    CPane(placement: place_row, spacing: gap + 1, top_inset: 3) { "
          "CPane(label_width: 60 + half, width: 140, height: 18, vertical: align_top, view_id: 'f" +
          std::to_string(definitions) +
          "'); CPane(width: max(40, half * 4), height: 20, horizontal: align_fill); "
          "CPane(width: 16, height: 16, horizontal: align_right, vertical: align_center); }\n";
      definitions += 4;
    }
    text += "  }\n";
  }
  text += "}\n";
  return text;
}

const std::string& Layout() {
  static int count = 0;
  static const std::string text = MakeLayout(count);
  return text;
}

// One load's pieces, kept so that each stage can be timed alone.
struct Load {
  CLayoutContext context;
  CUlvoGenerator generator{context, false};
  std::unique_ptr<CExpressViewScope> root;
  std::unique_ptr<CViewProxy> top;
  void Parse() {
    root = CExpressViewScope::Create(nullptr, &generator, nullptr, nullptr, true);
    generator.SetRootScope(root.get());
    top = root->ParseTree(Layout().c_str());
  }
};

// Runs `stage` on a load brought to the stage before it; only the stage is
// timed, not the preparation nor the freeing.
template <class Prepare, class Stage>
void Timed(benchmark::State& state, Prepare&& prepare, Stage&& stage) {
  for (auto _ : state) {
    state.PauseTiming();
    auto load = std::make_unique<Load>();
    prepare(*load);
    state.ResumeTiming();
    stage(*load);
    state.PauseTiming();
    load.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_LayoutParse(benchmark::State& state) {
  Timed(
      state, [](Load&) {}, [](Load& load) { load.Parse(); });
}

void BM_LayoutMeasure(benchmark::State& state) {
  Timed(
      state, [](Load& load) { load.Parse(); }, [](Load& load) { load.top->Measure(); });
}

void BM_LayoutPlace(benchmark::State& state) {
  Timed(
      state,
      [](Load& load) {
        load.Parse();
        load.top->Measure();
      },
      [](Load& load) { load.top->Place(); });
}

void BM_LayoutBuild(benchmark::State& state) {
  ReferenceFrameworkBuilders();
  kestrin_bench::HeadlessHostWindow host(CRectL{0, 0, 800, 600});
  CView* built = nullptr;
  Timed(
      state,
      [&](Load& load) {
        delete built;
        load.Parse();
        load.top->Measure();
        load.top->Place();
      },
      [&](Load& load) { built = load.top->Build(&host); });
  delete built;
}

BENCHMARK(BM_LayoutParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutMeasure)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutBuild)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace layout_bench

KESTRIN_BENCH_MAIN(.before = kestrin_bench::Headless)
