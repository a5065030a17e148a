// What the reader benchmarks share: the engine's read of a file's bytes to
// its stage-1 image, LibRaw opening and unpacking the same bytes in this
// process, and the counters both report.
#pragma once

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <memory>
#include <string>

#include "bench/PeerRatio.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"

namespace kestrin_bench {

// The negative as the file's reader makes it: the whole read goes on to
// the later stages, which let the stage-1 image go.
inline std::unique_ptr<wz_negative> ReadToStage1(wz_host& host, const std::string& bytes) {
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  wz_info info;
  return wz_read_reader_negative(host, stream, info);
}

// False when the file gave no raw image.
inline bool ReadStage1(const std::string& bytes) {
  wz_host host;
  std::unique_ptr<wz_negative> negative = ReadToStage1(host, bytes);
  benchmark::DoNotOptimize(negative->Stage1Image());
  return negative->Stage1Image() != nullptr;
}

inline void UnpackInLibRaw(const std::string& bytes) {
  libraw_data_t* raw = libraw_init(0);
  if (libraw_open_buffer(raw, const_cast<char*>(bytes.data()), bytes.size()) == LIBRAW_SUCCESS) {
    libraw_unpack(raw);
    benchmark::DoNotOptimize(raw->rawdata.raw_image);
  }
  libraw_close(raw);
}

// The picture's size and both sides' megapixels a second, from the times
// AlternateWithPeer measured.
inline void ReportMegapixels(benchmark::State& state, double megapixels) {
  state.counters["MP"] = megapixels;
  state.counters["ours_MP/s"] = megapixels / (state.counters["ours_ms"].value / 1000);
  state.counters["peer_MP/s"] = megapixels / (state.counters["peer_ms"].value / 1000);
}

// One written file (`file` gives the bytes, made once) read on one thread in
// turns with LibRaw, with both sides' rates.
inline void TimeReaderBesideLibRaw(benchmark::State& state, const std::string& (*file)(), double megapixels) {
  wz_set_bench_thread_maximum(1);
  if (!ReadStage1(file())) state.SkipWithError("the written file gave no raw image");
  AlternateWithPeer(
      state, [file] { return ReadStage1(file()); }, [file] { UnpackInLibRaw(file()); });
  wz_set_bench_thread_maximum(0);
  ReportMegapixels(state, megapixels);
}

}  // namespace kestrin_bench
