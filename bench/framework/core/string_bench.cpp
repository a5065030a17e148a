// Costs of the framework's text paths: sharing a string, converting it to
// UTF-16, localising a cached key, and PackBits over an image row.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "framework/core/data/CBlock.h"
#include "framework/core/data/PackBits.h"
#include "framework/core/text/CString.h"

namespace string_bench {

namespace {

// Times text and byte routines on small inputs that are prepared before each loop. The copying and
// localising runs make a new CString every pass, while the UTF-16 and PackBits runs reuse their
// output storage.
void BM_StringCopy(benchmark::State& state) {
  const Tarvo::CString source("A window title of ordinary length");
  for (auto _ : state) {
    Tarvo::CString copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_StringCopy);

void BM_StringToUTF16(benchmark::State& state) {
  // Mixes UTF-8 sequences of one to four bytes; the four-byte one needs a surrogate pair in
  // UTF-16.
  const Tarvo::CString source =
      Tarvo::CString::FromUTF8("Caf\xC3\xA9 \xE2\x80\x9Cprofile\xE2\x80\x9D \xF0\x9F\x98\x80 x");
  Tarvo::CMemoryBlock block;
  for (auto _ : state) benchmark::DoNotOptimize(source.GetUTF16(&block));
}
BENCHMARK(BM_StringToUTF16);

void BM_LocalizeCachedKey(benchmark::State& state) {
  const Tarvo::CString text("$$$/Bench/Localize/Key=Generate ^[Profiles^]");
  Tarvo::CString(text).Localize();  // the first use resolves and caches
  for (auto _ : state) {
    // Localize changes the string in place, so each pass needs a copy that still holds the key.
    Tarvo::CString s(text);
    s.Localize();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_LocalizeCachedKey);

void BM_PackBitsRow(benchmark::State& state) {
  std::vector<std::uint8_t> row(4096);
  // Stretches of 64 zeros alternate with 64 rising values, giving the encoder both runs and
  // literals.
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>((i / 64) % 2 ? i : 0);
  std::vector<std::uint8_t> packed(Tarvo::PackBitsMaxEncodedSize(row.size()));
  std::vector<std::uint8_t> back(row.size());
  for (auto _ : state) {
    const std::size_t n = Tarvo::PackBitsEncode(row.data(), packed.data(), row.size());
    Tarvo::PackBitsDecode(packed.data(), n, back.data(), back.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row.size()));
}
BENCHMARK(BM_PackBitsRow);

}  // namespace

}  // namespace string_bench

KESTRIN_BENCH_MAIN()
