// A DNG opcode list (vignette, gain map, polynomial and the bad-pixel fix)
// on a 12-megapixel 16-bit mosaic: run as render pipes beside the DNG
// library's opcode-by-opcode application, at 1 and 8 workers.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_opcode_stages.h"
#include "raw/pipe/wz_thread.h"

namespace raw_opcode_list_bench {

namespace {

// One templated benchmark builds the mosaic and a list of four opcodes, then times the list
// through one of two routes that take the same host, negative and image. Both routes get their
// inputs from the same two helpers, so the two results can be compared directly. Building the list
// and the mosaic happens before the timed loop.
constexpr int32 kW = 4000, kH = 3000;
const dng_int_rect kBounds(0, 0, kH, kW);

std::unique_ptr<dng_image> Mosaic(dng_host& host) {
  std::unique_ptr<dng_image> image = host.MakeImage(kBounds, 1, ttShort);
  std::vector<uint16> row(kW);
  dng_pixel_buffer buffer;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fRowStep = kW;
  buffer.fData = row.data();
  for (int32 r = 0; r < kH; ++r) {
    // The sum reaches 66,980 at the last pixel and wraps at 40,000, so samples run from 2000 to
    // 41,999 and none is zero.
    for (int32 c = 0; c < kW; ++c) row[c] = uint16(2000 + ((r * 13 + c * 7) % 40000));
    buffer.fArea = dng_int_rect(r, 0, r + 1, kW);
    image->Put(buffer);
  }
  return image;
}

// Append order matters, because each opcode works on the result of the ones before it.
void FillList(dng_host& host, dng_opcode_sequence& list) {
  list.Append(std::make_unique<dng_opcode_FixVignetteRadial>(
      dng_vignette_radial_params({0.3, -0.1, 0.02, 0, 0}, dng_point_real64(0.5, 0.5)), 0));
  // Eight points at a spacing of 1/7 from origin 0 put the last one at 1.0, so the grid spans the
  // full image in both directions.
  auto grid = std::make_unique<dng_gain_grid>(host.Allocator(), dng_int_point(8, 8), dng_point_real64(1.0 / 7, 1.0 / 7),
                                              dng_point_real64(0, 0), 1);
  // The gains rise from 1.00 at the first entry to 1.14 at entry (7, 7).
  for (uint32 r = 0; r < 8; ++r)
    for (uint32 c = 0; c < 8; ++c) grid->Entry(r, c, 0) = 1.0f + 0.01f * real32(r + c);
  list.Append(std::make_unique<dng_opcode_GainMap>(dng_area_spec(kBounds), std::move(grid)));
  // Degree 2 takes three coefficients, constant term first: an input of 0 maps to 0.01, 0.5 stays
  // at 0.5 and 1 stays at 1.
  const real64 poly[3] = {0.01, 0.97, 0.02};
  list.Append(std::make_unique<dng_opcode_MapPolynomial>(dng_area_spec(kBounds), 2, poly));
  list.Append(std::make_unique<dng_opcode_FixBadPixelsConstant>(0, 1));
}

template <bool kPipe>
void BM_OpcodeList(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  wz_host host;
  wz_negative negative(host);
  dng_opcode_sequence list(1);
  FillList(host, list);
  std::unique_ptr<dng_image> image = Mosaic(host);
  for (auto _ : state) {
    // kPipe is fixed for each instantiation, so the test adds no run-time choice to the timing.
    if (kPipe)
      wz_apply_opcode_list(host, list, negative, image);
    else
      list.Apply(host, negative, image);
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["MPix/s"] =
      benchmark::Counter(real64(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  wz_set_bench_thread_maximum(0);
}

}  // namespace

// Both registrations use the same worker counts and wall time, so their rows match one to one.
BENCHMARK(BM_OpcodeList<true>)->Name("OpcodeList/Pipe")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpcodeList<false>)
    ->Name("OpcodeList/OpcodeByOpcode")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace raw_opcode_list_bench

KESTRIN_BENCH_MAIN()
