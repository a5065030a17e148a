// Transforms between Debian's ICC profiles on one thread, beside LittleCMS on
// the same profiles and pixels: RGB8 matrix-shaper, RGB16, CMYK8 to RGB8 and
// Lab to RGB, over random and photographic-like pixels; and the time to make
// a transform. LittleCMS runs with its default (optimising) flags.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/transforms/ZelvTransform.h"

namespace color_transform_bench {

namespace {

// Case matters in these tags: 'PRGB' below stands beside the peer's 16-bit format. Tags of three
// letters need their trailing space to fill the four characters.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kWideGamutRGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const char* const kCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char* const kLab = "/usr/share/color/argyll/ref/lab2lab.icm";

// The layouts and formats must describe the same bytes to both engines, and the byte counts must
// agree with them, because the pixel buffers are sized from inBytes and outBytes alone.
struct Case {
  const char* source;
  const char* destination;
  uint32_t inLayout, outLayout;         // engine layouts
  cmsUInt32Number inFormat, outFormat;  // the peer's formats of the same bytes
  uint32_t inBytes, outBytes;           // per pixel
};

// The benchmarks' first argument indexes this table and kNames alike, so the two must keep the
// same order. A new row also needs a name there and a higher bound in the loops of Apply and
// Create.
const Case kCases[] = {
    {kSRGB, kWideGamutRGB, F("rgb "), F("rgb "), TYPE_RGB_8, TYPE_RGB_8, 3, 3},
    {kSRGB, kWideGamutRGB, F("PRGB"), F("PRGB"), TYPE_ARGB_16, TYPE_ARGB_16, 8, 8},
    {kCMYK, kSRGB, F("cmyk"), F("rgb "), TYPE_CMYK_8_REV, TYPE_RGB_8, 4, 3},
    {kLab, kSRGB, F("lab "), F("rgb "), TYPE_Lab_8, TYPE_RGB_8, 3, 3},
};
const char* const kNames[] = {"RGB8_matrix", "RGB16_matrix", "CMYK8_to_RGB8", "Lab8_to_RGB8"};

// 262144 pixels, which Pixels lays out as a picture of 512 by 512.
constexpr uint32_t kPixels = 1 << 18;

// Random bytes, or smooth gradients with a little noise (photographic-like).
const std::vector<uint8_t>& Pixels(uint32_t bytesPerPixel, bool photo) {
  // Each buffer is filled on first request and then kept, so both engines read the very same
  // bytes. The second index is the pixel size itself, which limits it to 8 bytes.
  static std::vector<uint8_t> cache[2][9];
  auto& v = cache[photo][bytesPerPixel];
  if (v.empty()) {
    v.resize(size_t(kPixels) * bytesPerPixel);
    // Seeding anew for each buffer makes its content independent of which benchmarks ran before.
    std::mt19937 rng(3);
    for (uint32_t i = 0; i < kPixels; ++i)
      for (uint32_t c = 0; c < bytesPerPixel; ++c) {
        uint8_t b = uint8_t(rng());
        if (photo) {
          // The division by 512 in y is a whole-number one first, giving the row: pixel 1000 is
          // column 488 of row 1, so x is about 0.953 and y about 0.002.
          const double x = (i % 512) / 512.0, y = (i / 512) / 512.0;
          // The wave stays within 27 to 227 and the noise adds 0 to 2, so the sum is at most 229
          // and never wraps in a byte. The byte's index c shifts the phase, so the channels
          // differ.
          b = uint8_t(std::lround(127 + 100 * std::sin(3 * x + c) * std::cos(2 * y - c)) + int(rng() % 3));
        }
        v[size_t(i) * bytesPerPixel + c] = b;
      }
  }
  return v;
}

void BM_Engine(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  const bool photo = state.range(1) != 0;
  // BM_EngineCreate passes the same option, so converting and creating are measured under one
  // setting.
  const uint32_t off[] = {1, F("MPS "), 0};
  ZelvGlobals* context = nullptr;
  ZelvInitializeWithOptions(&context, nullptr, off);
  const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
  ZelvProfile *s = nullptr, *d = nullptr;
  ZelvMakeProfileFromMemory(context, &s, sb.data(), uint32_t(sb.size()));
  ZelvMakeProfileFromMemory(context, &d, db.data(), uint32_t(db.size()));
  ZelvTransform* t = nullptr;
  // A nonzero result means failure. The context already exists here, so this path must terminate
  // it before returning.
  if (ZelvMakeTransform(context, &t, s, d, 0, nullptr) != 0) {
    state.SkipWithError("no transform");
    ZelvTerminate(context);
    return;
  }
  const auto& in = Pixels(k.inBytes, photo);
  // Sized by the output pixel, which can be smaller than the input's: CMYK8_to_RGB8 reads 4 bytes
  // a pixel and writes 3.
  std::vector<uint8_t> out(size_t(kPixels) * k.outBytes);
  for (auto _ : state) {
    ZelvApplyTransformRun(context, t, in.data(), out.data(), kPixels, k.inLayout, k.outLayout, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  // Counting pixels as items makes the reported rate pixels per second, comparable across cases
  // with different pixel sizes.
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(std::string(kNames[state.range(0)]) + (photo ? " photo" : " random"));
  ZelvTerminate(context);
}

void BM_LittleCMS(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  const bool photo = state.range(1) != 0;
  const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
  cmsHPROFILE s = cmsOpenProfileFromMem(sb.data(), cmsUInt32Number(sb.size()));
  cmsHPROFILE d = cmsOpenProfileFromMem(db.data(), cmsUInt32Number(db.size()));
  // INTENT_PERCEPTUAL is 0, the same number the engine's benchmarks pass as their intent.
  cmsHTRANSFORM t = cmsCreateTransform(s, k.inFormat, d, k.outFormat, INTENT_PERCEPTUAL, 0);
  const auto& in = Pixels(k.inBytes, photo);
  std::vector<uint8_t> out(size_t(kPixels) * k.outBytes);
  for (auto _ : state) {
    cmsDoTransform(t, in.data(), out.data(), kPixels);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  state.SetLabel(std::string(kNames[state.range(0)]) + (photo ? " photo" : " random"));
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
}

// Making a transform; a fresh context each time, so nothing is reused.
void BM_EngineCreate(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  // The files are read before the loop, so disk time stays out of the figure; parsing the profiles
  // is in it.
  const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
  const uint32_t off[] = {1, F("MPS "), 0};
  for (auto _ : state) {
    ZelvGlobals* context = nullptr;
    ZelvInitializeWithOptions(&context, nullptr, off);
    ZelvProfile *s = nullptr, *d = nullptr;
    ZelvMakeProfileFromMemory(context, &s, sb.data(), uint32_t(sb.size()));
    ZelvMakeProfileFromMemory(context, &d, db.data(), uint32_t(db.size()));
    ZelvTransform* t = nullptr;
    ZelvMakeTransform(context, &t, s, d, 0, nullptr);
    benchmark::DoNotOptimize(t);
    ZelvTerminate(context);
  }
  state.SetLabel(kNames[state.range(0)]);
}

void BM_LittleCMSCreate(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  const auto sb = ReadBytes(k.source), db = ReadBytes(k.destination);
  // Both profiles are opened and closed in each pass to match BM_EngineCreate, which parses its
  // own each time.
  for (auto _ : state) {
    cmsHPROFILE s = cmsOpenProfileFromMem(sb.data(), cmsUInt32Number(sb.size()));
    cmsHPROFILE d = cmsOpenProfileFromMem(db.data(), cmsUInt32Number(db.size()));
    cmsHTRANSFORM t = cmsCreateTransform(s, k.inFormat, d, k.outFormat, INTENT_PERCEPTUAL, 0);
    benchmark::DoNotOptimize(t);
    cmsDeleteTransform(t);
    cmsCloseProfile(s);
    cmsCloseProfile(d);
  }
  state.SetLabel(kNames[state.range(0)]);
}

// Four cases by two kinds of pixels give eight runs; the arguments 2/1, for example, are
// CMYK8_to_RGB8 on the photographic pixels.
void Apply(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < 4; ++c)
    for (int photo = 0; photo < 2; ++photo) b->Args({c, photo});
  b->Unit(benchmark::kMillisecond);
}
// Creation touches no pixels, so these runs carry the case alone, and a benchmark registered this
// way must not read a second argument.
void Create(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < 4; ++c) b->Args({c});
  b->Unit(benchmark::kMicrosecond);
}

// Each engine benchmark shares its argument list with its peer, so runs with equal arguments can
// be compared directly.
BENCHMARK(BM_Engine)->Apply(Apply);
BENCHMARK(BM_LittleCMS)->Apply(Apply);
BENCHMARK(BM_EngineCreate)->Apply(Create);
BENCHMARK(BM_LittleCMSCreate)->Apply(Create);

}  // namespace

}  // namespace color_transform_bench

KESTRIN_BENCH_MAIN()
