// Costs of the colour path's set-up steps: tabulating a curve, blending a
// profile's hue/saturation maps, temperature from a white, a profile's
// fingerprint; and of parsing and spooling an opcode list.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_temperature.h"

namespace dng_color_bench {

namespace {

// Times single set-up steps of the colour path, with fixed inputs made ahead of the loops. MakeMap
// supplies equally sized maps to the blend and fingerprint runs, its shift telling them apart. The
// opcode run assembles a byte block by hand, then parses it and spools it back on each pass. For
// the curve table, the argument 0 or 1 becomes the flag given to Initialize.
void BM_TableSRGBSubsampled(benchmark::State& state) {
  for (auto _ : state) {
    dng_1d_table table;
    table.Initialize(gDefaultDNGAllocator, dng_space_sRGB::Get().GammaFunction(), state.range(0) != 0);
    benchmark::DoNotOptimize(table.Table());
  }
}
BENCHMARK(BM_TableSRGBSubsampled)->Arg(0)->Arg(1);

// A typical profile map: 90 hues, 30 saturations, 1 value.
dng_hue_sat_map MakeMap(real32 shift) {
  dng_hue_sat_map map;
  map.SetDimensions(90, 30, 1);
  for (uint32 h = 0; h < 90; ++h) {
    // With a shift of 1.0, hue 10 and saturation 5 get a hue shift of 2.0, a saturation scale of
    // 1.05 and a value scale of 1.0.
    for (uint32 s = 0; s < 30; ++s) map.SetEntry(h, s, 0, {shift + h * 0.1f, 1.0f + s * 0.01f, 1.0f});
  }
  return map;
}

void BM_HueSatMapBlend(benchmark::State& state) {
  const dng_hue_sat_map a = MakeMap(1.0f), b = MakeMap(-2.0f);
  // A weight strictly between 0 and 1 needs both maps, so neither can stand in for the result.
  for (auto _ : state) benchmark::DoNotOptimize(dng_hue_sat_map::Blend(a, b, 0.3));
  state.SetItemsProcessed(int64_t(state.iterations()) * 90 * 30);
}
BENCHMARK(BM_HueSatMapBlend);

void BM_TemperatureFromXY(benchmark::State& state) {
  real64 x = 0.30;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dng_temperature_tint(dng_xy_coordinate(x, 0.33)).Temperature());
    // Steps through about 1500 whites before starting over, so the time is not that of a single
    // point on the temperature scale.
    x = x < 0.45 ? x + 0.0001 : 0.30;
  }
}
BENCHMARK(BM_TemperatureFromXY);

void BM_ProfileFingerprint(benchmark::State& state) {
  dng_camera_profile profile;
  profile.SetName("Bench");
  profile.SetCalibrationIlluminant1(17);
  profile.SetColorMatrix1(dng_matrix_3by3(0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.05, 0.1, 0.6));
  profile.SetCalibrationIlluminant2(21);
  profile.SetColorMatrix2(dng_matrix_3by3(0.7, -0.1, -0.1, -0.3, 1.1, 0.2, -0.05, 0.2, 0.5));
  profile.SetHueSatDeltas1(MakeMap(1.0f));
  profile.SetHueSatDeltas2(MakeMap(2.0f));
  for (auto _ : state) {
    // Drops the stored fingerprint, since otherwise later passes could return it without hashing
    // the profile.
    profile.ClearFingerprint();
    benchmark::DoNotOptimize(profile.Fingerprint());
  }
}
BENCHMARK(BM_ProfileFingerprint);

void BM_OpcodeListParseSpool(benchmark::State& state) {
  // 200 opcodes of 64 parameter bytes each.
  std::vector<uint8> block;
  auto put = [&block](uint32 v) {
    // Writes the most significant byte first, the order DNG opcode lists use: put(200) appends 00
    // 00 00 C8.
    for (int s = 24; s >= 0; s -= 8) block.push_back(static_cast<uint8>(v >> s));
  };
  put(200);
  for (uint32 j = 0; j < 200; ++j) {
    // Each opcode takes four 4-byte words and 64 parameter bytes, with ids cycling from 1 to 13.
    // With the leading count, the block is 4 + 200 * 80 = 16004 bytes.
    put(1 + j % 13);
    put(0x01030000);
    put(j & 3);
    put(64);
    block.resize(block.size() + 64, static_cast<uint8>(j));
  }
  dng_host host;
  for (auto _ : state) {
    dng_stream stream(block.data(), static_cast<uint32>(block.size()));
    dng_opcode_sequence list(1);
    list.Parse(host, stream, static_cast<uint32>(block.size()), 0);
    benchmark::DoNotOptimize(list.Spool(host));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_OpcodeListParseSpool);

}  // namespace

}  // namespace dng_color_bench

KESTRIN_BENCH_MAIN()
