// Costs of the layer's hot paths: the string class converts through the
// code-page calls on every Windows call, compares through CompareStringW,
// and the memory layer allocates through the process heap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/WinKernel.h"
#include "platform/WinNls.h"

namespace platform_bench {

namespace {

// Repeats a 31-byte piece that mixes one-, two-, three- and four-byte sequences. The text ends on
// a whole piece so that no character is cut: 64 asked for gives three pieces, 93 bytes.
std::string MixedUtf8(std::size_t bytes) {
  const std::string piece = "Lens profile caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 ";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::string text = MixedUtf8(static_cast<std::size_t>(state.range(0)));
  // UTF-16 never needs more units than UTF-8 has bytes, so the text's size is room enough: a
  // piece's 31 bytes become 24 units.
  std::vector<WCHAR> out(text.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                 static_cast<int>(out.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(64)->Arg(4096);

void BM_Utf16To1252(benchmark::State& state) {
  std::u16string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += u"Objektiv f\x00FCr \x20AC 5, caf\x00E9; ";
  // The argument counts UTF-16 units here: 64 gives three pieces of 24, 72 units. Each character
  // used, the euro sign included, is one byte in code page 1252, so twice the length is ample.
  std::string out(text.size() * 2, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                 static_cast<int>(out.size()), nullptr, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_Utf16To1252)->Arg(64)->Arg(4096);

void BM_CompareIgnoringCase(benchmark::State& state) {
  // With case ignored the paths first differ at their 30th character, 1 against 2, so a long equal
  // run comes before the result.
  const std::u16string a = u"/home/user/Pictures/Chart-0001.DNG", b = u"/home/user/pictures/chart-0002.dng";
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE | NORM_IGNOREWIDTH, a.data(),
                                            static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())));
  }
}
BENCHMARK(BM_CompareIgnoringCase);

void BM_HeapAllocFree(benchmark::State& state) {
  HANDLE heap = GetProcessHeap();
  for (auto _ : state) {
    void* p = HeapAlloc(heap, 0, static_cast<SIZE_T>(state.range(0)));
    // Makes the pointer count as used, so the compiler can't drop the allocation whose block is
    // never written.
    benchmark::DoNotOptimize(p);
    HeapFree(heap, 0, p);
  }
}
BENCHMARK(BM_HeapAllocFree)->Arg(64)->Arg(65536);

}  // namespace

}  // namespace platform_bench

KESTRIN_BENCH_MAIN()
