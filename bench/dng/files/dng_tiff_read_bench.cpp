// Stage-1 reading from disk of an uncompressed 24-megapixel 16-bit TIFF (6000 x 4000,
// strips of 64 rows) in either byte order, beside tifffile reading the same
// file: the file is written by tifffile, which also times its own reads
// (processor time, one worker) inside Python.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_read_image.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace dng_tiff_read_bench {

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Writes the file, reads it back ten times and prints the median seconds.
constexpr const char* kPeerScript = R"(
import sys, time, statistics
import numpy, tifffile
path, order = sys.argv[1], sys.argv[2]
rng = numpy.random.default_rng(24)
y, x = numpy.mgrid[0:4000, 0:6000]
data = ((3000 + (x * 7 + y * 3) % 9000 + rng.integers(0, 64, (4000, 6000))) & 0x3FFF).astype(numpy.uint16)
tifffile.imwrite(path, data, byteorder=order, rowsperstrip=64, photometric='minisblack')
times = []
for _ in range(10):
    t = time.process_time()
    back = tifffile.imread(path, maxworkers=1)
    times.append(time.process_time() - t)
assert (back == data).all()
print(statistics.median(times))
)";

struct peer_file {
  std::string path;
  double peerSeconds = -1;
};

const peer_file& File(bool bigEndian) {
  static peer_file files[2];
  static kestrin_test::TempFolder* folder = nullptr;
  peer_file& f = files[bigEndian ? 1 : 0];
  if (f.path.empty()) {
    if (folder == nullptr) folder = new kestrin_test::TempFolder("kestrin-tiff-bench");
    const std::string path = *folder / (bigEndian ? "big.tif" : "little.tif");
    const std::string out =
        kestrin_test::ProgramOutput({"/usr/bin/python3", "-c", kPeerScript, path, bigEndian ? ">" : "<"});
    if (!out.empty()) {
      f.peerSeconds = std::atof(out.c_str());
      f.path = path;
    }
  }
  return f;
}

const char* OrderName(bool bigEndian) { return bigEndian ? "big" : "little"; }

// What a stage-1 read does: open the file, parse its directories, make the
// image and read the samples into it.
void BM_OursRead(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  const peer_file& f = File(big);
  if (f.path.empty()) {
    state.SkipWithError("tifffile could not write the file");
    return;
  }
  dng_host host;
  for (auto _ : state) {
    dng_file_stream stream(f.path.c_str());
    dng_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    const dng_ifd& ifd = *info.fIFD[0];
    auto image = host.MakeImage(dng_int_rect(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth)),
                                ifd.fSamplesPerPixel, ifd.PixelType());
    dng_read_image reader;
    reader.Read(host, ifd, stream, *image);
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One round only: the peer's time is what it measured itself.
void BM_TifffileRead(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  const peer_file& f = File(big);
  for (auto _ : state) benchmark::DoNotOptimize(f.peerSeconds);
  if (f.peerSeconds <= 0) {
    state.SkipWithError("tifffile did not run");
    return;
  }
  state.counters["peer ms"] = f.peerSeconds * 1e3;
  kestrin_bench::NoteOutsideSeconds(std::string("tifffile/") + OrderName(big), f.peerSeconds);
}

BENCHMARK(BM_TifffileRead)->Arg(0)->Arg(1)->Iterations(1);
BENCHMARK(BM_OursRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace dng_tiff_read_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_OursRead/0", "tifffile/little"}, {"BM_OursRead/1", "tifffile/big"}})
