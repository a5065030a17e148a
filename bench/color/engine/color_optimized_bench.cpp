// Optimised transforms on one thread beside LittleCMS on the same profiles
// and pixels: RGB8 matrix-shaper, CMYK8 to RGB8 (at both 'optL' settings;
// 100 is the display transform's) and RGB8 to CMYK8 through the optimised
// forms, RGB16 through the engine transform (the optimised forms are 8-bit),
// and the time to make each optimised form beside the peer's transform
// creation (which builds its own tables). The ratios close the output; those
// of the runs in turns hold best on a loaded machine. Both sides convert at
// the relative colorimetric intent, where the two engines mean the same
// thing: at the perceptual intent they scale black differently between a
// version 4 and an older profile (the engine to the reference-medium black,
// the peer by its own black-point compensation), so their outputs would
// differ by several codes. The runs in turns report how far the two outputs
// lie apart.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"

#include "color/engine/interface/ZelvEngine.h"

namespace color_optimized_bench {

namespace {

constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kWideGamutRGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const char* const kCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct Case {
  const char* name;
  const char* source;
  const char* destination;
  uint32_t inLayout, outLayout;         // engine layouts
  cmsUInt32Number inFormat, outFormat;  // the peer's formats of the same bytes
  uint32_t inBytes, outBytes;           // per pixel
  bool optimize;
  uint32_t level = 0;  // 'optL'
};

// 'prgb' is a pad byte and R, G, B: the peer's ARGB; 'cmyk' keeps 255 for no
// ink: the peer's reversed CMYK.
const Case kCases[] = {
    {"RGB8_matrix", kSRGB, kWideGamutRGB, F("prgb"), F("prgb"), TYPE_ARGB_8, TYPE_ARGB_8, 4, 4, true},
    {"RGB16_matrix", kSRGB, kWideGamutRGB, F("PRGB"), F("PRGB"), TYPE_ARGB_16, TYPE_ARGB_16, 8, 8, false},
    {"CMYK8_to_RGB8", kCMYK, kSRGB, F("cmyk"), F("prgb"), TYPE_CMYK_8_REV, TYPE_ARGB_8, 4, 4, true},
    {"RGB8_to_CMYK8", kSRGB, kCMYK, F("prgb"), F("cmyk"), TYPE_ARGB_8, TYPE_CMYK_8_REV, 4, 4, true},
    {"CMYK8_to_RGB8_optL100", kCMYK, kSRGB, F("cmyk"), F("prgb"), TYPE_CMYK_8_REV, TYPE_ARGB_8, 4, 4, true, 100},
};
constexpr int kCaseCount = 5;
constexpr int32_t kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr uint32_t kPixels = 1 << 18;

const std::vector<uint8_t>& Pixels(uint32_t bytesPerPixel) {
  static std::vector<uint8_t> cache[9];
  auto& v = cache[bytesPerPixel];
  if (v.empty()) {
    v.resize(size_t(kPixels) * bytesPerPixel);
    std::mt19937 rng(5);
    if (bytesPerPixel == 8) {
      // 16-bit pixels hold words of 0..0x8000, the engine's full 15-bit
      // range, so that neither side spends its time on clipped values.
      for (size_t i = 0; i < v.size(); i += 2) {
        const uint16_t w = uint16_t(rng() % 0x8001);
        std::memcpy(&v[i], &w, 2);
      }
    } else {
      for (auto& b : v) b = uint8_t(rng());
    }
  }
  return v;
}

// The engine's transform of a case, optimised when the case asks for it.
struct EngineTransform {
  ZelvGlobals* context = nullptr;
  ZelvTransform* t = nullptr;
  explicit EngineTransform(const Case& k) {
    const uint32_t off[] = {1, F("MPS "), 0};
    ZelvInitializeWithOptions(&context, nullptr, off);
    const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
    ZelvProfile *s = nullptr, *d = nullptr;
    ZelvMakeProfileFromMemory(context, &s, sb.data(), uint32_t(sb.size()));
    ZelvMakeProfileFromMemory(context, &d, db.data(), uint32_t(db.size()));
    ZelvTransform* plain = nullptr;
    if (s && d && ZelvMakeTransform(context, &plain, s, d, kIntent, nullptr) == 0) {
      if (!k.optimize) {
        t = plain;
      } else {
        const uint32_t level[] = {1, F("optL"), k.level};
        ZelvOptimizeTransform(context, &t, plain, level);
        ZelvRelease(context, plain);
      }
    }
    if (s) ZelvRelease(context, s);
    if (d) ZelvRelease(context, d);
  }
  ~EngineTransform() {
    if (t) ZelvRelease(context, t);
    ZelvTerminate(context);
  }
};

void BM_Engine(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  EngineTransform e(k);
  if (!e.t) {
    state.SkipWithError("no transform");
    return;
  }
  const auto& in = Pixels(k.inBytes);
  std::vector<uint8_t> out(size_t(kPixels) * k.outBytes);
  for (auto _ : state) {
    if (ZelvApplyTransformRun(e.context, e.t, in.data(), out.data(), kPixels, k.inLayout, k.outLayout, nullptr)) {
      state.SkipWithError("conversion failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(k.name);
}

// The peer's transform of a case, with its default (optimising) flags.
struct PeerTransform {
  cmsHPROFILE s = nullptr, d = nullptr;
  cmsHTRANSFORM t = nullptr;
  explicit PeerTransform(const Case& k) {
    const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
    s = cmsOpenProfileFromMem(sb.data(), cmsUInt32Number(sb.size()));
    d = cmsOpenProfileFromMem(db.data(), cmsUInt32Number(db.size()));
    t = cmsCreateTransform(s, k.inFormat, d, k.outFormat, kIntent, 0);
  }
  ~PeerTransform() {
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(s);
    cmsCloseProfile(d);
  }
};

void BM_LittleCMS(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  PeerTransform p(k);
  const auto& in = Pixels(k.inBytes);
  std::vector<uint8_t> out(size_t(kPixels) * k.outBytes);
  for (auto _ : state) {
    cmsDoTransform(p.t, in.data(), out.data(), kPixels);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(k.name);
}

// Both sides in turns on the same pixels: the ratio a loaded machine leaves
// steadiest.
void BM_InTurns(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  EngineTransform e(k);
  PeerTransform p(k);
  if (!e.t || !p.t) {
    state.SkipWithError("no transform");
    return;
  }
  const auto& in = Pixels(k.inBytes);
  std::vector<uint8_t> out(size_t(kPixels) * k.outBytes), theirs(out.size());
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        ZelvApplyTransformRun(e.context, e.t, in.data(), out.data(), kPixels, k.inLayout, k.outLayout, nullptr);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        cmsDoTransform(p.t, in.data(), theirs.data(), kPixels);
        benchmark::DoNotOptimize(theirs.data());
      });
  // How far the 8-bit outputs lie apart, in codes of a channel (the pad
  // channel left out). The 16-bit case feeds the peer words of half its
  // range, so its outputs are not comparable.
  if (k.outBytes == 4) {
    const uint32_t skip = k.outLayout == F("prgb") ? 1 : 0;
    double sum = 0;
    int most = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (i % 4 < skip) continue;
      const int d = std::abs(int(out[i]) - int(theirs[i]));
      sum += d;
      most = std::max(most, d);
    }
    state.counters["mean_codes"] = sum / (double(kPixels) * (4 - skip));
    state.counters["max_codes"] = most;
  }
  state.SetLabel(k.name);
}

// Making the optimised form from a ready transform (fresh each time: the
// context keeps no optimised forms).
void BM_EngineOptimize(benchmark::State& state) {
  Case k = kCases[state.range(0)];
  k.optimize = false;
  EngineTransform e(k);
  for (auto _ : state) {
    ZelvTransform* fast = nullptr;
    const uint32_t level[] = {1, F("optL"), kCases[state.range(0)].level};
    ZelvOptimizeTransform(e.context, &fast, e.t, level);
    benchmark::DoNotOptimize(fast);
    ZelvRelease(e.context, fast);
  }
  state.SetLabel(k.name);
}

void BM_LittleCMSCreate(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
  cmsHPROFILE s = cmsOpenProfileFromMem(sb.data(), cmsUInt32Number(sb.size()));
  cmsHPROFILE d = cmsOpenProfileFromMem(db.data(), cmsUInt32Number(db.size()));
  for (auto _ : state) {
    cmsHTRANSFORM t = cmsCreateTransform(s, k.inFormat, d, k.outFormat, kIntent, 0);
    benchmark::DoNotOptimize(t);
    cmsDeleteTransform(t);
  }
  state.SetLabel(k.name);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
}

void Apply(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < kCaseCount; ++c) b->Args({c});
  b->Unit(benchmark::kMillisecond);
}
void Create(benchmark::internal::Benchmark* b) {
  for (int c : {0, 2, 3, 4}) b->Args({c});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Engine)->Apply(Apply);
BENCHMARK(BM_LittleCMS)->Apply(Apply);
BENCHMARK(BM_InTurns)->Apply(Apply);
BENCHMARK(BM_EngineOptimize)->Apply(Create);
BENCHMARK(BM_LittleCMSCreate)->Apply(Create);

std::vector<kestrin_bench::RatioPair> Pairs() {
  std::vector<kestrin_bench::RatioPair> pairs;
  for (int c = 0; c < kCaseCount; ++c)
    pairs.push_back({"BM_Engine/" + std::to_string(c), "BM_LittleCMS/" + std::to_string(c)});
  return pairs;
}

}  // namespace

}  // namespace color_optimized_bench

KESTRIN_BENCH_MAIN(.pairs = color_optimized_bench::Pairs())
