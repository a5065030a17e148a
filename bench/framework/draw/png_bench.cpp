// PNG decoding of a 24-megapixel RGBA image (6000 x 4000, photo-like
// gradients with noise, written by libpng with its default filters), by the
// framework's decoder and by libpng, one thread each; the ratios of the two
// are printed at the end, the one timed in turns (BM_InTurns) to quote.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "framework/core/data/CContainer.h"
#include "framework/draw/CPNGDecoder.h"

namespace png_bench {

namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

const std::vector<std::uint8_t>& File() {
  static const std::vector<std::uint8_t> file = [] {
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    std::mt19937 random(11);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = &pixels[(std::size_t{y} * kWidth + x) * 4];
        const unsigned noise = random() & 7;
        p[0] = static_cast<std::uint8_t>((x * 255 / kWidth) ^ noise);
        p[1] = static_cast<std::uint8_t>((y * 255 / kHeight) + noise);
        p[2] = static_cast<std::uint8_t>(((x + y) >> 5) + noise);
        p[3] = static_cast<std::uint8_t>(x < 100 ? x * 2 : 255);
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return file;
}

void BM_FrameworkDecoder(benchmark::State& state) {
  const auto& file = File();
  Tarvo::CMemoryContainer stream;
  stream.WriteBytes(file.data(), static_cast<std::uint32_t>(file.size()));
  Tarvo::CPNGDecoder decoder;
  for (auto _ : state) {
    std::unique_ptr<Tarvo::CMemoryPixmap> pixmap(decoder.DecodeFrom(stream));
    benchmark::DoNotOptimize(pixmap->GetBaseAddress());
  }
  state.counters["MB/s of pixels"] =
      benchmark::Counter(double(kWidth) * kHeight * 4 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["file MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_FrameworkDecoder)->Unit(benchmark::kMillisecond)->Iterations(3);

// libpng's simplified reader into `pixels`.
void LibpngInto(std::uint8_t* pixels) {
  const auto& file = File();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, file.data(), file.size());
  image.format = PNG_FORMAT_RGBA;
  png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
  benchmark::DoNotOptimize(pixels);
}

// A new image each time, as the framework's decoder makes: first touches of
// fresh memory are a large part of the cost on this machine.
void LibpngOnce() {
  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[std::size_t{kWidth} * kHeight * 4]);
  LibpngInto(pixels.get());
}

void BM_Libpng(benchmark::State& state) {
  for (auto _ : state) LibpngOnce();
  state.counters["MB/s of pixels"] =
      benchmark::Counter(double(kWidth) * kHeight * 4 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both in turns: the ratio to quote on a loaded machine.
void BM_InTurns(benchmark::State& state) {
  const auto& file = File();
  Tarvo::CMemoryContainer stream;
  stream.WriteBytes(file.data(), static_cast<std::uint32_t>(file.size()));
  Tarvo::CPNGDecoder decoder;
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        std::unique_ptr<Tarvo::CMemoryPixmap> pixmap(decoder.DecodeFrom(stream));
        benchmark::DoNotOptimize(pixmap->GetBaseAddress());
      },
      LibpngOnce);
}
BENCHMARK(BM_InTurns)->Unit(benchmark::kMillisecond)->Iterations(8);

// The same into one buffer reused across runs.
void BM_LibpngReusedBuffer(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
  for (auto _ : state) LibpngInto(pixels.data());
}
BENCHMARK(BM_LibpngReusedBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

// zlib alone: the image data inflated in one call, the floor under the
// framework's decoder.
void BM_InflateOnly(benchmark::State& state) {
  const auto& file = File();
  std::vector<std::uint8_t> compressed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (file[at + 4] == 'I' && file[at + 5] == 'D' && file[at + 6] == 'A' && file[at + 7] == 'T')
      compressed.insert(compressed.end(), file.begin() + long(at) + 8, file.begin() + long(at) + 8 + length);
    at += 12 + length;
  }
  std::vector<std::uint8_t> out(std::size_t{kWidth * 4 + 1} * kHeight);
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, compressed.data(), compressed.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace png_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_FrameworkDecoder/iterations:3", "BM_Libpng/iterations:3"}})
