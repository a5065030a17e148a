// Profile objects: parsing with the content checksum and profile ID, the
// engine checksum, and reading a description.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"

namespace color_engine_bench {

namespace {
const std::vector<uint8_t>& PressProfile() {
  static const std::vector<uint8_t> bytes(
      static_cast<const uint8_t*>(ZelvDefaultCMYKProfileData()),
      static_cast<const uint8_t*>(ZelvDefaultCMYKProfileData()) + ZelvDefaultCMYKProfileSize());
  return bytes;
}

void BM_Checksum(benchmark::State& state) {
  const auto& b = PressProfile();
  for (auto _ : state) benchmark::DoNotOptimize(ZelvChecksum::Of(b.data(), b.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_Checksum);

// A fresh profile each time (the bytes differ in one header byte, so the
// pool does not share them): parse, content checksum, computed profile ID.
void BM_ParseAndIdentify(benchmark::State& state) {
  ZelvGlobals* context = nullptr;
  ZelvInitialize(&context, nullptr);
  auto b = PressProfile();
  uint8_t n = 0;
  for (auto _ : state) {
    b[100] = ++n;
    ZelvProfile* p = ZelvMemoryProfile::MakeCopy(context, b.data(), uint32_t(b.size()));
    benchmark::DoNotOptimize(p->ContentChecksum());
    benchmark::DoNotOptimize(p->ProfileID());
    p->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
  ZelvTerminate(context);
}
BENCHMARK(BM_ParseAndIdentify);

void BM_Description(benchmark::State& state) {
  ZelvGlobals* context = nullptr;
  ZelvInitialize(&context, nullptr);
  const auto& b = PressProfile();
  ZelvProfile* p = ZelvMemoryProfile::MakeCopy(context, b.data(), uint32_t(b.size()));
  char16_t text[64];
  for (auto _ : state) {
    ZelvString* s = p->Description();
    uint32_t length = 0;
    s->CopyUnicode(text, 64, &length);
    s->Release();
  }
  p->Release();
  ZelvTerminate(context);
}
BENCHMARK(BM_Description);
}  // namespace

}  // namespace color_engine_bench

KESTRIN_BENCH_MAIN()
