// Throughput of the toolkit's hot foundations: Unicode conversion of packet
// text, path expansion with lookup, and the float text form of profiles.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchMain.h"
#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_ExpandedPath.h"
#include "xmp/XMP_Utils.h"

namespace xmp_foundations_bench {

namespace {

// Measures three small building blocks in isolation: UTF-8 to UTF-16 conversion, expanding a path
// and finding its node, and turning a float into text and back. Inputs are prepared before the
// loops, and output strings are reused across iterations. Only the path benchmark holds a Toolkit,
// declared first so that the tree is destroyed before the toolkit is terminated.
struct Toolkit {
  Toolkit() { XMP_InitializeToolkit(); }
  ~Toolkit() { XMP_TerminateToolkit(); }
};

void BM_UTF8ToUTF16(benchmark::State& state, bool ascii) {
  std::string text;
  while (text.size() < 64 * 1024) text += ascii ? "<rdf:li>lens</rdf:li>\n" : "Obj\xC3\xA9ktiv \xE2\x82\xAC ";
  std::string out;
  for (auto _ : state) {
    ConvertToUTF16(reinterpret_cast<const UTF8Unit*>(text.data()), text.size(), &out, true);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts UTF-8 input bytes. Whole pieces are appended, so no character is cut: the ASCII text
  // ends at 2979 * 22 = 65538 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(BM_UTF8ToUTF16, ascii, true);
BENCHMARK_CAPTURE(BM_UTF8ToUTF16, mixed, false);

void BM_ExpandAndFind(benchmark::State& state) {
  Toolkit toolkit;
  XMPMeta meta;
  XMP_ExpandedPath path;
  ExpandPath(kXMP_NS_XMP_MM, "xmpMM:History", &path);
  // Set before the call that creates the node, so that the array exists with these options before
  // items are added.
  path[1].options |= 0x600;
  FindPathNode(&meta.tree, path, true);
  // Array indexes start at 1, and going upwards lets each pass create the next item.
  for (int i = 1; i <= 50; ++i) {
    std::string item = "xmpMM:History[" + std::to_string(i) + "]/stEvt:action";
    ExpandPath(kXMP_NS_XMP_MM, item.c_str(), &path);
    FindPathNode(&meta.tree, path, true)->value.assign(1, 'x');
  }
  for (auto _ : state) {
    // Looks up an item in the middle of the 50; the final false means nothing is created.
    ExpandPath(kXMP_NS_XMP_MM, "xmpMM:History[25]/stEvt:action", &path);
    benchmark::DoNotOptimize(FindPathNode(&meta.tree, path, false));
  }
}
BENCHMARK(BM_ExpandAndFind);

void BM_FloatText(benchmark::State& state) {
  std::string text;
  double value = -0.0123456789;
  for (auto _ : state) {
    XMPUtils::ConvertFromFloat(value, &text);
    benchmark::DoNotOptimize(XMPUtils::ConvertToFloat(text.c_str()));
  }
}
BENCHMARK(BM_FloatText);

}  // namespace

}  // namespace xmp_foundations_bench

KESTRIN_BENCH_MAIN()
