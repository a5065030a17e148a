// Gamut tables and black-preserving transforms: building a Lab gamut table
// through a press profile's loop, applying it, and building the 'ppok' and
// 'gr2k' transforms (each build in a fresh context, so nothing is shared).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "color/engine/gamut/ZelvGamutTables.h"
#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/transforms/ZelvTransform.h"

namespace color_gamut_bench {

namespace {

// The parameter is an array of five chars, four plus the terminating zero, so a tag of any other
// length does not compile.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// A file that cannot be opened gives an empty vector, because the stream iterator then starts at
// its end. BM_BlackPreservingBuild relies on this to notice a missing profile.
std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The caller owns the returned profile and releases it before terminating the context it was made
// in.
ZelvProfile* Press(ZelvGlobals* context) {
  return ZelvMemoryProfile::MakeCopy(context, ZelvDefaultCMYKProfileData(), ZelvDefaultCMYKProfileSize());
}

void BM_LabGamutFromLoopBuild(benchmark::State& state) {
  // The whole life of a context lies inside the timed loop, so the figure includes initialising
  // it, parsing the press profile and tearing everything down, besides the two builds.
  for (auto _ : state) {
    ZelvGlobals* context = nullptr;
    ZelvInitialize(&context, nullptr);
    ZelvProfile* p = Press(context);
    ZelvTransform* loop = ZelvMakeGamutLoop(p, 1);
    ZelvTransform* table = ZelvMakeLabGamutFromLoop(loop);
    benchmark::DoNotOptimize(table);
    table->Release();
    loop->Release();
    p->Release();
    ZelvTerminate(context);
  }
}
BENCHMARK(BM_LabGamutFromLoopBuild)->Unit(benchmark::kMillisecond);

void BM_LabGamutApply(benchmark::State& state) {
  ZelvGlobals* context = nullptr;
  ZelvInitialize(&context, nullptr);
  ZelvProfile* p = Press(context);
  ZelvTransform* loop = ZelvMakeGamutLoop(p, 1);
  ZelvTransform* table = ZelvMakeLabGamutFromLoop(loop);
  // 262144 pixels, four bytes each going in (1 MiB) and one byte each coming out (256 KiB).
  const uint32_t n = 1u << 18;
  std::vector<uint8_t> in(size_t(n) * 4), out(n);
  // The fixed seed gives the same pixels in each run, so timings of different runs compare.
  std::mt19937 rng(3);
  for (auto& b : in) b = uint8_t(rng());
  for (auto _ : state) table->ApplyRun(in.data(), out.data(), n, F("plab"), F("g8k0"), 0);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  table->Release();
  loop->Release();
  p->Release();
  ZelvTerminate(context);
}
BENCHMARK(BM_LabGamutApply)->Unit(benchmark::kMillisecond);

// 0: 'ppok' CMYK to CMYK; 1: 'gr2k' RGB to CMYK.
void BM_BlackPreservingBuild(benchmark::State& state) {
  const bool gray = state.range(0) == 1;
  const std::vector<uint8_t> source = ReadBytes(gray ? "/usr/share/color/icc/ghostscript/default_rgb.icc"
                                                     : "/usr/share/color/icc/ghostscript/ps_cmyk.icc");
  // This check comes before any context exists, so the early return has nothing to release.
  if (source.empty()) {
    state.SkipWithError("libgs-common's profiles are missing");
    return;
  }
  for (auto _ : state) {
    ZelvGlobals* context = nullptr;
    ZelvInitialize(&context, nullptr);
    ZelvProfile* s = nullptr;
    // The source file was read once above; parsing its bytes is repeated, and timed, in each pass.
    ZelvMakeProfileFromMemory(context, &s, source.data(), uint32_t(source.size()));
    ZelvProfile* d = Press(context);
    const uint32_t options[] = {1, gray ? F("gr2k") : F("ppok"), 1};
    ZelvTransform* t = nullptr;
    ZelvMakeTransform(context, &t, s, d, 1, options);
    benchmark::DoNotOptimize(t);
    ZelvRelease(context, t);
    s->Release();
    d->Release();
    ZelvTerminate(context);
  }
}
BENCHMARK(BM_BlackPreservingBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace color_gamut_bench

KESTRIN_BENCH_MAIN()
