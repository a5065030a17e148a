// Encoding a 24-megapixel photograph-like RGB picture on one thread: the
// codec's encoder (fixed, sampled and whole-image Huffman tables), the
// separate DCT encoder, and the peer (libjpeg-turbo, in process). The peer's
// SIMD code is switched off by running with JSIMD_FORCENONE=1
// (bench/jpeg/peer_encode.sh runs both). The ratios printed at the end pair
// like with like: fixed tables, tables made for the image, progressive;
// those timed in turns (InTurns) are the ones to quote.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/jpeg/BenchPicture.h"
#include "jpeg/NXJPEG.h"
#include "jpeg/NXJPEGClasses.h"
#include "jpeg/dct/dct_encode.h"

#if KESTRIN_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace jpeg_encode_bench {

namespace {

using jpeg_bench::kHeight;
using jpeg_bench::kWidth;

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> pixels = jpeg_bench::MakePicture();
  return pixels;
}

void Report(benchmark::State& state, size_t bytes) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["bytes"] = double(bytes);
}

struct CountingWriter {
  size_t bytes = 0;
  NXJPEGWriter Record() {
    return {this,
            [](void* c, const void*, uint32_t n, uint32_t*) -> uint8_t {
              static_cast<CountingWriter*>(c)->bytes += n;
              return 1;
            },
            [](void*) {}};
  }
};

// Level 6 is 4:2:0; Huffman modes 3 (fixed), 0 (sampled), 2 (whole image);
// encoding modes 0 (baseline), 3 (progressive, spectral bands only) and 7
// (progressive with successive approximation).
size_t EncodeOnce(int level, int huffmanMode, int encodingMode) {
  auto& pixels = const_cast<std::vector<uint8_t>&>(Picture());
  CountingWriter writer;
  NXJPEGEncodeOptions o = {};
  NXJPEGEncodeOptionsInitDefault(&o);
  o.quality = level;
  o.huffmanTableMode = huffmanMode;
  o.encodingMode = encodingMode;
  NXJPEGEncoder* e = nullptr;
  NXJPEGEncoderCreate(writer.Record(), o, &e);
  NXJPEGImageContent c = {{pixels.data(), pixels.data() + 1, pixels.data() + 2, nullptr}, 3, kWidth * 3, 3, {}};
  const bool ok = NXJPEGEncoderWriteContent(e, {kWidth, kHeight, 3, {}, 1}, c) == 0;
  NXJPEGEncoderRelease(e);
  return ok ? writer.bytes : 0;
}

void CodecEncode(benchmark::State& state) {
  nxjpeg_ensure_lib_init();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = EncodeOnce(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    if (bytes == 0) state.SkipWithError("encode failed");
  }
  Report(state, bytes);
}

// The raw engine's use: built-in tables, restarts per MCU row, row by row.
void DCTEncode(benchmark::State& state) {
  const auto& pixels = Picture();
  std::vector<uint8_t> buffer(8192 + 2);
  size_t bytes = 0;
  for (auto _ : state) {
    static size_t written;
    written = 0;
    dct_stream out = {};
    out.base = out.next = buffer.data();
    out.count = out.size = 8192;
    out.flush = [](int value, dct_stream* s) -> int {
      written += size_t(s->next - s->base);
      s->next = s->base;
      s->count = s->size - 1;
      *s->next++ = uint8_t(value);
      return value;
    };
    dct_encode_params p = {};
    p.quality = double(state.range(0)) / 100.0;
    p.subsample = p.blend = 1;
    p.color_transform = 1;
    p.columns = kWidth;
    p.rows = kHeight;
    p.colors = 3;
    dct_stream* h = dct_encode_open(&out, &p);
    for (int y = 0; y < kHeight; ++y) dct_encode_write(pixels.data() + size_t(y) * kWidth * 3, 1, kWidth * 3, h);
    dct_encode_finish(h);
    if (h->error) state.SkipWithError(dct_encode_message(h));
    dct_encode_close(h);
    bytes = written + size_t(out.next - out.base);
  }
  Report(state, bytes);
}

#if KESTRIN_HAVE_LIBJPEG
// The peer at quality 90, 4:2:0, its fast integer transform; plain or
// optimised tables, or its standard progressive script.
size_t PeerEncodeOnce(bool optimise, bool progressive) {
  const auto& pixels = Picture();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  cinfo.optimize_coding = optimise ? TRUE : FALSE;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * kWidth * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return size;
}

void PeerEncode(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) bytes = PeerEncodeOnce(state.range(0) != 0, state.range(1) != 0);
  Report(state, bytes);
}
BENCHMARK(PeerEncode)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"optimise", "progressive"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Like with like, in turns: 0 fixed tables, 1 tables made for the image,
// 2 progressive. The ratios to quote on a loaded machine.
void InTurns(benchmark::State& state) {
  nxjpeg_ensure_lib_init();
  static const struct {
    int huffman, mode;
    bool optimise, progressive;
  } kPairs[] = {{3, 0, false, false}, {2, 0, true, false}, {0, 3, true, true}};
  const auto& p = kPairs[state.range(0)];
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        if (EncodeOnce(6, p.huffman, p.mode) == 0) state.SkipWithError("encode failed");
      },
      [&] { PeerEncodeOnce(p.optimise, p.progressive); });
}
BENCHMARK(InTurns)->DenseRange(0, 2)->ArgName("pair")->Unit(benchmark::kMillisecond)->MinTime(4.0);
#endif

}  // namespace

BENCHMARK(CodecEncode)
    ->Args({6, 3, 0})
    ->Args({6, 0, 0})
    ->Args({6, 2, 0})
    ->Args({6, 0, 3})
    ->Args({6, 0, 7})
    ->ArgNames({"level", "huffman", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(DCTEncode)->Arg(50)->ArgName("quality_x100")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace jpeg_encode_bench

KESTRIN_BENCH_MAIN(.pairs = {{"CodecEncode/level:6/huffman:3/mode:0/min_time:2.000",
                              "PeerEncode/optimise:0/progressive:0/min_time:2.000"},
                             {"CodecEncode/level:6/huffman:2/mode:0/min_time:2.000",
                              "PeerEncode/optimise:1/progressive:0/min_time:2.000"},
                             {"CodecEncode/level:6/huffman:0/mode:3/min_time:2.000",
                              "PeerEncode/optimise:1/progressive:1/min_time:2.000"}})
