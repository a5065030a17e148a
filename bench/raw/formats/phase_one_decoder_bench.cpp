// The Phase One row decoder on one thread: a written 24-megapixel mosaic of
// raw format 3 (6000 x 4000, a smooth scene with sensor-like noise) decoded
// into a one-plane 16-bit image, with its opcodes. And the reader: a written
// 22.7-megapixel H25 file (4134 x 5488, raw format 3, the largest Phase One
// frame near 24 megapixels) read to its stage-1 image, timed in turns with
// LibRaw opening and unpacking the same bytes in this process.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_phase_one_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/PhaseOneCalibrationWriter.h"
#include "tests/support/PhaseOneFileWriter.h"
#include "tests/support/PhaseOneWriter.h"

namespace phase_one_decoder_bench {

namespace {

constexpr uint32 kWidth = 6000, kHeight = 4000;

const std::string& Data(wz_phase_one_raw_layout& layout) {
  static wz_phase_one_raw_layout written;
  static const std::string bytes = [] {
    const std::vector<uint16> mosaic = kestrin_bench::NoisyWave(kWidth, kHeight);
    return kestrin_test::PhaseOneBlob(mosaic, kWidth, kHeight, 3, {}, written);
  }();
  layout = written;
  return bytes;
}

void BM_PhaseOneFormat3(benchmark::State& state) {
  wz_phase_one_raw_layout layout;
  const std::string& data = Data(layout);
  wz_host host;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, kHeight, kWidth), 1, ttShort);
  for (auto _ : state) {
    wz_phase_one_raw_layout copy = layout;
    dng_stream stream(data.data(), uint32(data.size()));
    stream.SetLittleEndian();
    wz_negative negative(host);
    wz_decode_phaseone_compressed(*image, host, negative, stream, copy);
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhaseOneFormat3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

constexpr uint32 kFileWidth = 4134, kFileHeight = 5488;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::PhaseOneFileRecipe r;
    r.model = "H25";
    r.width = kFileWidth;
    r.height = kFileHeight;
    r.format = 3;
    r.mosaic = kestrin_bench::NoisyWave(kFileWidth, kFileHeight);
    kestrin_test::PhaseOneCalibrationWriter calibration;
    calibration.Add(1052, calibration.Data().F32(1.0f).F32(1.0f));
    r.calibration = calibration.Block();
    return kestrin_test::WritePhaseOneFile(r);
  }();
  return bytes;
}

void BM_PhaseOneStage1(benchmark::State& state) {
  kestrin_bench::TimeReaderBesideLibRaw(state, File, double(kFileWidth) * kFileHeight / 1e6);
}
BENCHMARK(BM_PhaseOneStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace phase_one_decoder_bench

KESTRIN_BENCH_MAIN()
